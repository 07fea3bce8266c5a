// Stopping after script end tags, resuming, and text pushed at a stop (document.write).
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "rt2/script/html/Parser.h"
#include "tests/rt2/script/html/TreeDump.h"

namespace vesko::html {
namespace {

std::string withoutLines(const std::string& dump)
{
    // Removes each " @" followed by digits from a dump, so trees built partly from written chunks,
    // whose line numbers restart at 0, can be compared with the spliced page parsed as one.
    return std::regex_replace(dump, std::regex(" @[0-9]+"), "");
}

std::string scriptText(const Node* script)
{
    // Joins the text of every child, so the script body reads as one string however its text is
    // split into nodes.
    std::string text;
    for (const Node* child : script->children())
        text += child->text();
    return text;
}

// Four scripts: one with src in the head, one inline in the head, one inside a div and one in a
// table cell.
const char kPage[] = "<!DOCTYPE html>\n<html><head>\n<script src=\"a.js\"></script>\n"
                     "<script>one()</script>\n</head>\n<body>\n<div id=game>\n<script>two()</script>\n"
                     "<canvas></canvas>\n</div>\n<table><tr><td><script>three()</script></td></tr></table>\n"
                     "<p>end</p>\n</body>\n</html>\n";

TEST(HtmlScriptResume, StopsAfterEachScriptAndBuildsTheSameTree)
{
    Parser parser;
    parser.tokenizer().pushInput(kPage);
    std::vector<std::string> scripts;
    Parser::Status status;
    // Each ScriptEnded stop hands back the script just closed in finishedScript; the parser
    // resumes only on the next run().
    while ((status = parser.run()) == Parser::Status::ScriptEnded) {
        Node* script = parser.finishedScript();
        ASSERT_NE(script, nullptr);
        EXPECT_TRUE(script->is(GUMBO_TAG_SCRIPT));
        // The script must be the last element created, so nothing after its end tag has been built
        // when the parser stops.
        EXPECT_EQ(parser.treeBuilder().lastCreatedElement(), script);
        const Attribute* src = script->attributeIgnoringCase("SRC");
        scripts.push_back(src ? "src:" + src->value : scriptText(script));
    }
    EXPECT_EQ(status, Parser::Status::Finished);
    EXPECT_EQ(scripts, (std::vector<std::string> { "src:a.js", "one()", "two()", "three()" }));
    // Stopping and resuming at each script must give the same tree as the one-shot parse.
    EXPECT_EQ(test::dumpTree(*parser.document()), test::dumpTree(*Parser::parse(kPage)));
}

// Runs the page, pushing the given text as a closed chunk at the stop after script number
// `at` (0-based); written chunks count lines from 0.
std::string parseWithWrite(const std::string& page, size_t at, const std::string& written)
{
    Parser parser;
    parser.tokenizer().pushInput(page);
    size_t index = 0;
    for (;;) {
        // A written chunk that runs out gives ChunkEnded; it is popped so the chunk beneath
        // continues, and the page's own end gives Finished.
        Parser::Status status = parser.run();
        if (status == Parser::Status::Finished)
            break;
        if (status == Parser::Status::ChunkEnded) {
            parser.tokenizer().popInput();
            continue;
        }
        EXPECT_EQ(status, Parser::Status::ScriptEnded);
        // index counts every script stop, including scripts that come from written text.
        if (index++ == at)
            parser.tokenizer().pushInput(written, Tokenizer::InputEnd::Closed, 0);
    }
    return test::dumpTree(*parser.document());
}

TEST(HtmlScriptResume, WrittenTextGoesWhereTheScriptEnded)
{
    struct Case {
        const char* page;
        size_t at;
        const char* written;
        // The page with the written text placed right after the end tag of the script.
        const char* spliced;
    };
    // The written text and the page join into one character stream, so "<di" merges with the next
    // tag, "<!-- open" swallows the page's comment and "&am" runs into "&amp;".
    const Case cases[] = {
        { "<body><script>w()</script><div id=after></div></body>", 0, "<p id=w>written</p>",
            "<body><script>w()</script><p id=w>written</p><div id=after></div></body>" },
        { "<p>a<script>w()</script>b</p>", 0, "<b>bold", "<p>a<script>w()</script><b>boldb</p>" },
        { "<script>1</script><script>2</script><i>x</i>", 1, "<di",
            "<script>1</script><script>2</script><di<i>x</i>" },
        { "<table><tr><td><script>w()</script>cell</td></tr></table>", 0, "<span>s</span>",
            "<table><tr><td><script>w()</script><span>s</span>cell</td></tr></table>" },
        { "<head><script>w()</script></head><body>", 0, "<link rel=x><p>in body",
            "<head><script>w()</script><link rel=x><p>in body</head><body>" },
        { "<script>w()</script><!--c-->", 0, "<!-- open", "<script>w()</script><!-- open<!--c-->" },
        { "<script>w()</script>&amp;", 0, "&am", "<script>w()</script>&am&amp;" },
    };
    for (const Case& c : cases) {
        // Line markers are stripped from both sides because the written chunk numbers its lines
        // from 0.
        EXPECT_EQ(withoutLines(parseWithWrite(c.page, c.at, c.written)),
            withoutLines(test::dumpTree(*Parser::parse(c.spliced))))
            << c.page << " + " << c.written;
    }
}

TEST(HtmlScriptResume, RandomWritesMatchTheSplicedPage)
{
    const char* const pieces[] = { "<script>s()</script>", "<p>", "</p>", "<b>", "</b>", "<table>", "<tr>",
        "<td>", "</table>", "<div>", "</div>", "text ", "&amp;", "<!--c-->", "<select>", "<option>", "<svg>",
        "</svg>", "<title>t</title>", "<i>", "<li>", "<template>", "</template>", "<head>", "<body>" };
    const char* const written[] = { "<p>w</p>", "<b>w", "</div>x", "<di", "v>", "&am", "<!--", "-->", "<td>w",
        "<script>n()</script>", "<tr><td>", "<svg><g>", "</b></i>", "w ", "<table>" };
    // Fixed seed, so the 400 pages and their write points repeat exactly on every run.
    std::mt19937 random(99);
    for (int round = 0; round < 400; ++round) {
        std::string page;
        // Each page is 3 to 22 pieces long.
        for (size_t i = 0, count = 3 + random() % 20; i < count; ++i)
            page += pieces[random() % std::size(pieces)];
        Parser parser;
        parser.tokenizer().pushInput(page);
        std::string spliced;
        size_t copied = 0;
        for (;;) {
            Parser::Status status = parser.run();
            if (status == Parser::Status::Finished)
                break;
            if (status == Parser::Status::ChunkEnded) {
                parser.tokenizer().popInput();
                continue;
            }
            ASSERT_EQ(status, Parser::Status::ScriptEnded);
            // Only scripts of the page itself write, so the splice point is a page offset.
            if (parser.tokenizer().inputDepth() != 1 || random() % 2)
                continue;
            std::string text = written[random() % std::size(written)];
            // At the stop the tokenizer stands just after the script's end tag, so this offset is
            // where the written text goes into the spliced page.
            size_t offset = parser.tokenizer().inputPosition().offset;
            // The page text from the last splice point up to here, then the written text, builds
            // up the single string the one-shot parse will see.
            spliced += page.substr(copied, offset - copied) + text;
            copied = offset;
            parser.tokenizer().pushOwnedInput(text, Tokenizer::InputEnd::Closed, 0);
        }
        // Whatever follows the last write point closes the spliced page.
        spliced += page.substr(copied);
        ASSERT_EQ(withoutLines(test::dumpTree(*parser.document())),
            withoutLines(test::dumpTree(*Parser::parse(spliced))))
            << "page: " << page << "\nspliced: " << spliced;
    }
}

TEST(HtmlScriptResume, WrittenScriptsStopAndWriteAgain)
{
    // The page's script writes a script, which writes again: chunks stack three deep.
    Parser parser;
    parser.tokenizer().pushInput("<body><script>1</script><p>after</p></body>");
    std::vector<std::string> order;
    for (;;) {
        Parser::Status status = parser.run();
        if (status == Parser::Status::Finished)
            break;
        if (status == Parser::Status::ChunkEnded) {
            order.push_back("pop");
            parser.tokenizer().popInput();
            continue;
        }
        ASSERT_EQ(status, Parser::Status::ScriptEnded);
        // Script 1 writes a chunk that holds script 2, which writes again, so at that stop three
        // chunks are stacked.
        std::string text = scriptText(parser.finishedScript());
        order.push_back(text);
        if (text == "1")
            parser.tokenizer().pushOwnedInput("<script>2</script><b>w1</b>");
        else if (text == "2")
            parser.tokenizer().pushOwnedInput("<i>w2</i>");
    }
    // Script 2's chunk ends first and is popped, then the rest of script 1's chunk, after which
    // the page resumes; that is why w2 lands before w1 in the expected tree.
    EXPECT_EQ(order, (std::vector<std::string> { "1", "2", "pop", "pop" }));
    EXPECT_EQ(withoutLines(test::dumpTree(*parser.document())),
        withoutLines(test::dumpTree(*Parser::parse(
            "<body><script>1</script><script>2</script><i>w2</i><b>w1</b><p>after</p></body>"))));
}

TEST(HtmlScriptResume, PageLinesContinueAfterAWrittenChunk)
{
    Parser parser;
    parser.tokenizer().pushInput("<body>\n<script>w()</script>\n\n<p>line 4</p>");
    ASSERT_EQ(parser.run(), Parser::Status::ScriptEnded);
    EXPECT_EQ(parser.finishedScript()->position().line, 2u);
    parser.tokenizer().pushInput("\n\n<em>written</em>", Tokenizer::InputEnd::Closed, 0);
    ASSERT_EQ(parser.run(), Parser::Status::ChunkEnded);
    parser.tokenizer().popInput();
    ASSERT_EQ(parser.run(), Parser::Status::Finished);
    // The document's first child is html and its last child body, where both written and page
    // elements land.
    const Node* body = parser.document()->firstChild()->lastChild();
    const Node* em = nullptr;
    const Node* p = nullptr;
    for (const Node* child : body->children()) {
        if (child->is(GUMBO_TAG_EM))
            em = child;
        if (child->is(GUMBO_TAG_P))
            p = child;
    }
    ASSERT_TRUE(em && p);
    EXPECT_EQ(em->position().line, 2u);
    EXPECT_EQ(p->position().line, 4u);
}

} // namespace
} // namespace vesko::html
