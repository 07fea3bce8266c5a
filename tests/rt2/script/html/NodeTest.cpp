#include "rt2/script/html/Node.h"

#include <gtest/gtest.h>
#include <string>

#include "rt2/script/html/Parser.h"

namespace vesko::html {
namespace {

std::string childTags(const Node& node)
{
    std::string out;
    for (const Node* child : node.children()) {
        out += child->name();
        out += std::to_string(child->indexInParent());
        out += ' ';
    }
    return out;
}

TEST(HtmlNode, MovesChildrenAndKeepsIndexes)
{
    auto parent = Node::createElement(GUMBO_TAG_DIV, Namespace::Html, "div");
    Node* a = parent->appendChild(Node::createElement(GUMBO_TAG_A, Namespace::Html, "a"));
    Node* c = parent->appendChild(Node::createElement(GUMBO_TAG_CANVAS, Namespace::Html, "canvas"));
    Node* b = parent->insertBefore(Node::createElement(GUMBO_TAG_B, Namespace::Html, "b"), c);
    EXPECT_EQ(childTags(*parent), "a0 b1 canvas2 ");

    auto detached = a->detach();
    ASSERT_EQ(detached.get(), a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(childTags(*parent), "b0 canvas1 ");
    EXPECT_EQ(a->detach(), nullptr);

    // A reference that is not a child appends.
    parent->insertBefore(std::move(detached), a);
    EXPECT_EQ(childTags(*parent), "b0 canvas1 a2 ");
    EXPECT_TRUE(parent->isAncestorOf(b));
    EXPECT_FALSE(b->isAncestorOf(parent.get()));
}

TEST(HtmlNode, AttributesByExactAndCaseInsensitiveName)
{
    auto element = Node::createElement(GUMBO_TAG_SCRIPT, Namespace::Html, "script");
    element->setAttribute("src", "a.js");
    element->setAttribute("src", "b.js");
    EXPECT_EQ(element->attributes().size(), 1u);
    EXPECT_EQ(element->attributeIgnoringCase("SRC")->value, "b.js");
    EXPECT_EQ(element->attribute("SRC"), nullptr);
    EXPECT_TRUE(element->removeAttribute("src"));
    EXPECT_FALSE(element->removeAttribute("src"));
}

TEST(HtmlNode, DeeplyNestedPageParsesAndFreesWithoutRecursion)
{
    std::string html;
    for (int i = 0; i < 20000; ++i)
        html += "<span>";
    auto document = Parser::parse(html);
    size_t depth = 0;
    for (const Node* node = document.get(); node->hasChildren(); node = node->lastChild())
        depth++;
    EXPECT_EQ(depth, 20000u + 2);
}

} // namespace
} // namespace vesko::html
