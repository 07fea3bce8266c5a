/*
 * Checks the node tree on its own: inserting, detaching and moving children, attribute lookup by
 * exact and case-insensitive name, and building and freeing trees tens of thousands of levels
 * deep. Most link checks go through childTags, which walks the children forward while checking
 * each back link and parent link, and then checks lastChild against both counts, so any test that
 * compares its string also tests that every link agrees. Detached nodes come back as owning
 * pointers, and the tests either reinsert them or reset them to free the node.
 */
#include "rt2/script/html/Node.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rt2/script/html/Parser.h"

namespace vesko::html {
namespace {

// The children's names in order, read forwards; a break in the links back, the parent links or
// the count shows as "!".
std::string childTags(const Node& node)
{
    std::string out;
    const Node* previous = nullptr;
    size_t count = 0;
    // With no children firstChild is null, the loop is skipped and the result is the empty string.
    for (const Node* child = node.firstChild(); child; child = child->nextSibling()) {
        out += child->name();
        // The first child's previousSibling must be null, and each later one's must be the child
        // just read.
        if (child->previousSibling() != previous || child->parent() != &node)
            out += '!';
        out += ' ';
        previous = child;
        ++count;
    }
    // After the walk, previous is the last child read (null for none) and must be lastChild, and
    // count must match both childCount and children().size().
    if (previous != node.lastChild() || count != node.childCount() || count != node.children().size())
        out += '!';
    return out;
}

TEST(HtmlNode, MovesChildrenAndKeepsLinks)
{
    auto parent = Node::createElement(GUMBO_TAG_DIV, Namespace::Html, "div");
    Node* a = parent->appendChild(Node::createElement(GUMBO_TAG_A, Namespace::Html, "a"));
    Node* c = parent->appendChild(Node::createElement(GUMBO_TAG_CANVAS, Namespace::Html, "canvas"));
    // Inserting before canvas puts b between a and canvas, giving "a b canvas ".
    Node* b = parent->insertBefore(Node::createElement(GUMBO_TAG_B, Namespace::Html, "b"), c);
    EXPECT_EQ(childTags(*parent), "a b canvas ");

    // detach returns ownership of the node itself, clearing its parent and sibling links.
    auto detached = a->detach();
    ASSERT_EQ(detached.get(), a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(a->nextSibling(), nullptr);
    EXPECT_EQ(childTags(*parent), "b canvas ");
    // A node with no parent has nothing to detach from, so a second detach returns null.
    EXPECT_EQ(a->detach(), nullptr);

    // A reference that is not a child appends.
    parent->insertBefore(std::move(detached), a);
    // a is no longer a child, so used as the reference it makes insertBefore append.
    EXPECT_EQ(childTags(*parent), "b canvas a ");
    EXPECT_TRUE(parent->isAncestorOf(b));
    EXPECT_FALSE(b->isAncestorOf(parent.get()));

    // The last and the only child leave, and a new first child comes.
    c->detach().reset();
    a->detach().reset();
    EXPECT_EQ(childTags(*parent), "b ");
    b->detach().reset();
    EXPECT_EQ(childTags(*parent), "");
    // A null reference appends, here into an empty parent.
    parent->insertBefore(Node::createElement(GUMBO_TAG_A, Namespace::Html, "a"), nullptr);
    // Inserting before the first child makes the new node first.
    parent->insertBefore(Node::createElement(GUMBO_TAG_B, Namespace::Html, "b"), parent->firstChild());
    EXPECT_EQ(childTags(*parent), "b a ");

    // All children move to the end of another node's.
    auto other = Node::createElement(GUMBO_TAG_P, Namespace::Html, "p");
    other->appendChild(Node::createElement(GUMBO_TAG_I, Namespace::Html, "i"));
    // The moved children go after other's own child in their old order, leaving parent empty.
    parent->moveChildrenTo(*other);
    EXPECT_EQ(childTags(*parent), "");
    EXPECT_EQ(childTags(*other), "i b a ");
}

TEST(HtmlNode, TakesOutEveryOtherOfManyChildren)
{
    auto parent = Node::createElement(GUMBO_TAG_DIV, Namespace::Html, "div");
    std::vector<Node*> children;
    for (int i = 0; i < 1000; ++i)
        children.push_back(parent->appendChild(Node::createElement(GUMBO_TAG_A, Namespace::Html, "a")));
    for (size_t i = 0; i < children.size(); i += 2)
        children[i]->detach().reset();
    // Detaching indexes 0, 2, … 998 leaves the 500 odd ones, so children[1] is first,
    // children[999] last, and each survivor links to the next odd index.
    ASSERT_EQ(parent->childCount(), 500u);
    EXPECT_EQ(parent->firstChild(), children[1]);
    EXPECT_EQ(parent->lastChild(), children[999]);
    EXPECT_EQ(children[1]->nextSibling(), children[3]);
    EXPECT_EQ(children[3]->previousSibling(), children[1]);
}

TEST(HtmlNode, AttributesByExactAndCaseInsensitiveName)
{
    auto element = Node::createElement(GUMBO_TAG_SCRIPT, Namespace::Html, "script");
    element->setAttribute("src", "a.js");
    // Setting a name that exists replaces its value instead of adding a second attribute.
    element->setAttribute("src", "b.js");
    EXPECT_EQ(element->attributes().size(), 1u);
    EXPECT_EQ(element->attributeIgnoringCase("SRC")->value, "b.js");
    // attribute() matches the name exactly, so "SRC" does not find "src".
    EXPECT_EQ(element->attribute("SRC"), nullptr);
    EXPECT_TRUE(element->removeAttribute("src"));
    // removeAttribute reports whether something was removed: true once, false when the name is
    // already gone.
    EXPECT_FALSE(element->removeAttribute("src"));
}

TEST(HtmlNode, DeeplyNestedPageParsesAndFreesWithoutRecursion)
{
    std::string html;
    for (int i = 0; i < 20000; ++i)
        html += "<span>";
    auto document = Parser::parse(html);
    size_t depth = 0;
    // Counts the nodes that have children down the last-child path: the document, html (whose last
    // child is body), body and 19999 spans, which gives 20002.
    for (const Node* node = document.get(); node->hasChildren(); node = node->lastChild())
        depth++;
    EXPECT_EQ(depth, 20000u + 2);
}

TEST(HtmlNode, FreesADeepAndWideTreeWithoutRecursion)
{
    // Each level gets a b leaf and an a that becomes the next level's parent, so the tree is
    // 100000 levels deep with two children per level.
    auto root = Node::createElement(GUMBO_TAG_DIV, Namespace::Html, "div");
    Node* at = root.get();
    for (int i = 0; i < 100000; ++i) {
        at->appendChild(Node::createElement(GUMBO_TAG_B, Namespace::Html, "b"));
        at = at->appendChild(Node::createElement(GUMBO_TAG_A, Namespace::Html, "a"));
    }
    EXPECT_FALSE(at->isAncestorOf(root.get()));
    EXPECT_TRUE(root->isAncestorOf(at));
    // Freeing the root here frees every node under it within the test.
    root.reset();
}

} // namespace
} // namespace vesko::html
