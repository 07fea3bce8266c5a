// Our tree against the reference parser's tree, node for node, on snippets and on the pages
// of the corpus folder, parsed in one go and fed in random pieces.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gumbo.h>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/script/html/Parser.h"
#include "tests/rt2/script/html/TreeDump.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vesko::html {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The reference parser loses a few bytes on some malformed inputs; its allocations are not
// ours to check.
struct ReferenceAllocations {
    // While the counter that __lsan_disable raises is above zero, LeakSanitizer does not report
    // allocations made on this thread, so the guard must outlive every reference-parser call in
    // its scope.
    ReferenceAllocations() { __lsan_disable(); }
    ~ReferenceAllocations() { __lsan_enable(); }
};
#else
// Without AddressSanitizer the guard is an empty type, so referenceDump compiles unchanged and the
// variable costs nothing.
struct ReferenceAllocations { };
#endif

// Parses with the reference parser's default options and dumps its tree with the test helper; each
// test compares the returned string with our dump directly, character for character.
std::string referenceDump(const std::string& html)
{
    // Held to the end of the function, so the parse, the dump and the destroy all run with leak
    // reports off; [[maybe_unused]] keeps builds without the sanitizer from warning about an empty
    // object.
    [[maybe_unused]] ReferenceAllocations scope;
    // The buffer goes in with its length, not as a C string, so the embedded NULs of kNulSnippets
    // reach the reference parser.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    // The dump is taken before gumbo_destroy_output, because the tree belongs to the output and is
    // freed with it.
    std::string dump = test::dumpGumboTree(*output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return dump;
}

// One-shot parse of the whole page: the tree that every chunked feed must reproduce.
std::string ourDump(const std::string& html)
{
    auto document = Parser::parse(html);
    return test::dumpTree(*document);
}

// Feeds the page in pieces of random length (1 to 64 bytes, so pieces end inside tags,
// character references and UTF-8 sequences).
std::string chunkedDump(const std::string& html, unsigned seed)
{
    // Seeded per call, so a given seed always cuts the page at the same places and a failing seed
    // printed by a test reproduces exactly.
    std::mt19937 random(seed);
    Parser parser;
    // Starts from an empty chunk left Open, so the appendInput calls below extend it and the
    // tokenizer does not treat the end of the bytes seen so far as the end of the page.
    parser.tokenizer().pushOwnedInput(std::string(), Tokenizer::InputEnd::Open);
    size_t offset = 0;
    while (offset < html.size()) {
        // The remainder caps the draw: with 100 bytes left and random() % 64 equal to 9 the piece
        // is 10 bytes; with 3 bytes left and a draw of 40 it is 3, so the loop ends exactly at
        // html.size().
        size_t length = std::min<size_t>(html.size() - offset, 1 + random() % 64);
        parser.tokenizer().appendInput(std::string_view(html).substr(offset, length));
        offset += length;
        // Each script end tag stops the parser with ScriptEnded; nothing is written here, so it is
        // simply resumed until it reports any other status, and only then does the next piece go
        // in.
        while (parser.run() == Parser::Status::ScriptEnded) { }
    }
    // Only after closeInput can the parser treat a tag, reference or byte sequence left open at
    // the last piece as the end of the page and finish.
    parser.tokenizer().closeInput();
    // Script stops can still come after the input is closed, so the loop runs until Finished
    // rather than calling run() once.
    while (parser.run() != Parser::Status::Finished) { }
    return test::dumpTree(*parser.document());
}

// Each entry is compared with the reference tree in one go and, in SnippetsMatchWhenFedInPieces,
// fed in pieces under four seeds; a new case added here is covered by both tests.
const char* const kSnippets[] = {
    // Document structure, doctypes, comments.
    "",
    "   ",
    "Hello",
    "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p></body></html>",
    "<!doctype html>\n<html>\n<head>\n<meta charset=utf-8>\n</head>\n<body>\n</body>\n</html>\n",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><p>x",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><table><p>x</table>",
    "<!DOCTYPE><p>x",
    "<!DOCTYPE html SYSTEM 'about:legacy-compat'>",
    "<!DOCTYPE foo bar baz><p>",
    "<!-- c1 --><!DOCTYPE html><!-- c2 --><html><!-- c3 --><head></head><!-- c4 --><body></body><!-- c5 "
    "--></html><!-- c6 -->",
    "<!---->",
    "<!-->x",
    "<!--->x",
    "<!-- a -- b --!>c",
    "<!-- unterminated",
    "<?xml version=\"1.0\"?><p>x",
    "</>x</ y>z",
    "<p>a</p>\n\n<p>b</p>\n",
    "<html lang=en><body class=a><body id=b><html id=c>",
    "<head></head> <body></body> x",
    "<html><head></head>  <!-- x -->  <body>",
    "<body></body></html>  \n <!-- after -->  ",
    "<body>a</body>b",
    "<body>a</html>b",
    "<title>a &amp; <b> &lt; </title><style>p{}</style><textarea>\nx</textarea><pre>\n\ny</pre>",
    "<noscript><p>x</p></noscript><p>y",
    "<head><noscript><link rel=a><p>x</p></noscript></head>",
    "<head><script>a</script><style>b</style></head><script>c</script>",
    "<meta charset=utf-8><title>x</title><link rel=stylesheet href=a.css><body>",
    "<p>One<p>Two<div>Three<p>Four</div>Five",
    "<ul><li>a<li>b<ul><li>c</ul><li>d</ul>",
    "<dl><dt>a<dd>b<dt>c</dl>",
    "<h1>a<h2>b</h1>c</h2>",
    "<p><h1>x</h1></p>",
    "<button><button>x</button>",
    "<form><form><input></form></form>x",
    "<plaintext><p>&amp;</plaintext>",
    "<listing>\nx</listing><xmp><b>x</b></xmp><iframe><p></iframe><noembed><p></noembed>",
    "<p>a<br/>b</br>c<hr>d<img src=x><image src=y>",
    "<input type=hidden><input type=text><select><option>a<option>b<optgroup><option>c</select>",
    "<ruby>a<rb>b<rt>c<rp>d<rtc>e</ruby>",
    "<object><p>x</object><applet>y</applet><marquee>z</marquee>",
    "<span>a<div>b</span>c</div>",
    "</p>x</br>",
    "<p id=a id=b class=\"c\" data-x='y' z>t</p>",
    "<div a=1 b = 2 c= \"3\"d='4'e=5/>x</div>",
    "<a href=\"?a=1&b=2&amp;c=3&copy=4&notit;&notin;\">x</a>",
    "&amp; &lt &gt; &copy2 &notit; &notin; &#65; &#x41; &#X41 &#0; &#x110000; &#x80; &#xD800; &# &#x; &ZZZ;",
    "&AMP;&Aacute&aacute;&CounterClockwiseContourIntegral;&nbsp&nbsp;x",
    "<p>\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80 bad:\xff\xc3( end</p>",
    "a\rb\r\nc\n\rd",
    "<p>\0x</p>",
    "<p>a\tb\fc</p>",
    // Scripts.
    "<script>if (a < b && c > d) {}</script><p>",
    "<script><!-- document.write('<script>x</script>'); --></script>after",
    "<script><!--<script></script>--></script>x",
    "<script>a</scrip></script >b",
    "<script src=a.js></script><script>b()</script><div><script>c()</script></div>",
    "<script>unterminated",
    "<body><script>1</script>x<script>2</script></body><script>3</script>",
    // Formatting and the adoption agency.
    "<b>1<i>2</b>3</i>4",
    "<a><p>x</a>y",
    "<a href=1>a<a href=2>b</a>",
    "<b><b><b><b>x</b></b></b></b>",
    "<p><b><b><b><b>x</p>y",
    "<b><p>a</b>b</p>",
    "<b><div><i>x</b>y</i></div>",
    "<div><b><u><i><s><em>x</div>y",
    "<a><div><div><div><div><div>x</a>",
    "<b>1<p>2<i>3<div>4</b>5</i>6",
    "<nobr>a<nobr>b</nobr>c",
    "<font color=red>a<p>b</font>c",
    "<table><tr><td><b>x</td></tr></table>y",
    "<b><table><td><i>x</table>y",
    // Tables.
    "<table><tr><td>a<td>b<tr><td>c</table>",
    "<table><caption>c</caption><colgroup><col><col></colgroup><thead><tr><th>h</thead><tbody><tr><td>x"
    "</tbody><tfoot><tr><td>f</table>",
    "<table><col span=2><td>x</table>",
    "<table>text<tr>more<td>in</td>after</tr></table>",
    "<table> <tr> <td> x </td> </tr> </table>",
    "<table><div>foster</div><tr><td>a</table>",
    "<table><input type=hidden><input type=text><form></table>",
    "<table><script>s</script><style>t</style><tr><td></table>",
    "<table><table>x",
    "<table><td>a</tbody></table>",
    "<table><tr><td><table><tr><td>inner</table>outer</table>",
    "<p>x<table><td>y</table>",
    "<table><caption><p>a</caption>b</table>",
    "<table><td><select><option>x<td>y</table>",
    "<table><tr><td><select><option>x</table>after",
    "<table><tbody><tr></tbody><tr>x",
    "<table><thead><td>x</td></tbody></table>",
    "<table><colgroup>x</colgroup></table>",
    "<table><tr><th>h</th></tr></table>",
    "<table><td></p></td></table>",
    "<table>\0x</table>",
    // Select.
    "<select><option>a</option><optgroup label=g><option>b</optgroup></select>",
    "<select><input>x",
    "<select><select>x",
    "<select><textarea>x",
    "<select><b>bold</b><p>p</p><option>o",
    "<select><script>s</script><option>x",
    "<p><select><option>a</p>b",
    // Templates.
    "<template><p>x</p></template>",
    "<head><template><meta><td>x</td></template></head>",
    "<template><tr><td>a</td></tr></template>",
    "<template><col></template><template><caption></template><template><tbody></template>",
    "<body><template>a<div>b</template>c",
    "<template><template>x</template></template>",
    "<table><template><td>x</td></template></table>",
    "<template>unterminated<div>",
    "</template>x",
    // Frames.
    "<frameset><frame src=a><frame src=b></frameset>",
    "<frameset><frameset><frame></frameset><noframes>x</noframes></frameset> \n",
    "<frameset>x y</frameset>z",
    "<p>x<frameset><frame>",
    "<frameset></frameset></html> <!-- c -->",
    // Foreign content.
    "<svg viewbox='0 0 1 1'><circle r=1 /><g><rect/></g></svg>",
    "<svg><foreignObject><p>x</p></foreignObject></svg>",
    "<svg><clippath><lineargradient gradientunits=a></lineargradient></clippath></svg>",
    "<svg><desc><b>x</b></desc><title>t</title></svg>",
    "<svg><p>breakout</p></svg>",
    "<svg><font color=red>x</font></svg>",
    "<svg><font>x</font></svg>",
    "<svg><script>a</script></svg>",
    "<svg xlink:href=a xml:lang=en xmlns=x xmlns:xlink=y></svg>",
    "<svg><![CDATA[ x < y ]]></svg>",
    "<svg><![CDATA[]]></svg><![CDATA[x]]>",
    // The space reopens the i element in HTML, so what follows is a comment, not CDATA.
    "<svg><foreignObject><c><i></x> <![CDATA[a]]>b",
    "<math><mi>x</mi><mo>+</mo><mn>1</mn></math>",
    "<math definitionurl=u><annotation-xml encoding=text/html><p>x</p></annotation-xml></math>",
    "<math><annotation-xml><svg><g/></svg></annotation-xml></math>",
    "<math><mtext><b>x</b></mtext><mglyph/><malignmark/></math>",
    "<math><ms><mglyph/></ms></math>",
    "<svg><g></svg>after",
    "<table><svg><g>x</g></svg></table>",
    "<p><svg><circle/></p>x",
    "<svg><G></g></svg>",
    "<math><mi><svg><foreignObject><math><mi>deep</mi></math></foreignObject></svg></mi></math>",
    "<svg>\0</svg>",
    // Odd tokenizer cases.
    "<div <p>>x",
    "<div\"a=b>x</div>",
    "<div a=\"x</div>",
    "<div a='",
    "<div",
    "<",
    "</",
    "a < b > c",
    "<p/x>y",
    "<br/ >",
    "<unknown-tag foo=bar>x</unknown-tag>",
    "<Custom-Element>x</CUSTOM-element>",
    "<DIV CLASS=A>x</DiV>",
    "<!DOCTYPE html><html><body><a href=x>&</a>&;&#;&#x;</body>",
    "<textarea>&lt;b&gt;</textarea>",
    "<title>&am</title>",
    "<a title='&ampx'>x</a><a title='&amp;x'>y</a><a title=&lt=>z</a>",
    // Where the reference parser keeps older rules of the standard.
    "<isindex><isindex action=a prompt=p name=n x=y><form><isindex>",
    "<head><menuitem></head><b><menuitem>x",
    "<object><applet></object>x<marquee><object></marquee>y",
    "<x-a><x-b></x-a>c</x-b>d",
    "<template><form><b></form>x</template><template><form></form>y</template>",
    "<table><code><tr><li>\n<li> x</table>",
    "<table><b><tr>x<td>y</table>",
    "<svg><textarea>a<script>b</script >c</script>d</svg>",
    "<svg><g>a</g >b</svg>",
    "<html><html a=1>\n<i>",
    "<p>x<a href='y",
    "</br><frameset><frame></frameset>",
    "<body><b>x</b>\n</body>\n</html>\n",
    "<head></head>\n<link>\n<body>",
    "<form>x</html></form>y",
    "<table><svg><title>t</title></svg></table>",
    "<b><i><nobr><u><s><li></b><nobr>",
    "<a href=x><ul><pre><listing><form><dt><div><pre><h2><a href=x>",
    "<b><table><marquee></table></b>x",
    "<b><b><b><b></b></b></b><i>x</b>y",
    "<svg><html><desc><select><select>",
    "<b><frameset></frameset></html> ",
    "<not a=b><svg><title><b>x</scriptin>y",
    // Quirks mode decides whether a table closes an open paragraph.
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"x\"><p><table>",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2 Final//\"><p><table>",
    "<!DOCTYPE html PUBLIC \"-//w3c//dtd html 3.2 final//en\"><p><table>",
    "<!DOCTYPE html PUBLIC \"html\"><p><table>",
    "<!DOCTYPE html PUBLIC \"-//w3o//dtd w3 html strict 3.0//en//\"><p><table>",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//\"><p><table>",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//\" \"\"><p><table>",
    "<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/IBMxhtml1-transitional.dtd\"><p><table>",
    "<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\"><p><table>",
    "<!DOCTYPE svg><p><table>",
};

using namespace std::string_view_literals;

// Inputs with NUL characters (which a C string cannot hold).
const std::string_view kNulSnippets[] = {
    "<p>a\0b</p>"sv,
    "\0<p>x"sv,
    "<table>\0<tr><td>\0x</table>"sv,
    "<svg>\0</svg><svg>a\0</svg>"sv,
    "<script>a\0b</script><style>\0</style><title>\0</title><textarea>\0</textarea>"sv,
    "<p title='a\0b' x=\0>t</p>"sv,
    "<plaintext>\0"sv,
    "<select>\0<option>\0</select>"sv,
    "<frameset>\0 </frameset>"sv,
};

// EXPECT rather than ASSERT, so one mismatch still lets every later snippet run, each failure
// printing its input.
TEST(HtmlDifferential, SnippetsMatchReferenceTree)
{
    for (const char* snippet : kSnippets) {
        // Built from a C string, so the copy stops at the first NUL; entries that contain one are
        // checked only up to it, which is what kNulSnippets exists for.
        std::string html(snippet);
        EXPECT_EQ(ourDump(html), referenceDump(html)) << "input: " << html;
    }
}

TEST(HtmlDifferential, NulCharactersMatchReferenceTree)
{
    // The sv literals keep their full length, NULs included, and the std::string built from each
    // view copies every byte.
    for (std::string_view snippet : kNulSnippets) {
        std::string html(snippet);
        EXPECT_EQ(ourDump(html), referenceDump(html)) << "input with NUL: " << html;
        // The chunked run is set against our own one-shot tree, not the reference, so a failure
        // here points at feeding in pieces rather than at tree building.
        EXPECT_EQ(chunkedDump(html, 7), ourDump(html)) << "input with NUL: " << html;
    }
}

// Random sequences of tags that exercise the insertion modes against each other.
const char* const kTagPieces[] = { "<b>", "</b>", "<i>", "</i>", "<a href=x>", "</a>", "<p>", "</p>", "<div>",
    "</div>", "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<th>", "<tbody>", "</tbody>",
    "<caption>", "</caption>", "<colgroup>", "<col>", "<select>", "</select>", "<option>", "<optgroup>",
    "<template>", "</template>", "<svg>", "</svg>", "<math>", "</math>", "<mi>", "<foreignObject>",
    "</foreignObject>", "<desc>", "<circle/>", "<g>", "</g>", "<![CDATA[c]]>", "<!--x-->", "<!DOCTYPE html>",
    "x", " ", "\n", "&amp;", "&notin", "<script>s</script>", "<style>s</style>", "<title>t</title>",
    "<textarea>t</textarea>", "<pre>", "<li>", "<ul>", "</ul>", "<dd>", "<dt>", "<h1>", "</h1>", "<h2>",
    "<form>", "</form>", "<input>", "<input type=hidden>", "<button>", "</button>", "<nobr>", "</nobr>",
    "<font color=1>", "<span>", "</span>", "<frameset>", "<frame>", "</frameset>", "<body>", "</body>",
    "<html>", "</html>", "<head>", "</head>", "<br>", "</br>", "<hr>", "<img>", "<image>", "<noscript>",
    "</noscript>", "<iframe>x</iframe>", "<xmp>x</xmp>", "<plaintext>", "<ruby>", "<rt>", "<rp>", "<object>",
    "</object>", "<marquee>", "<applet>", "<s>", "<u>", "<em>", "<strong>", "<code>",
    "<annotation-xml encoding=text/html>", "<mtext>", "<mglyph>", "<meta>", "<link>", "<base>", "<isindex>",
    "<menuitem>", "<main>", "<keygen>", "<listing>", "<dialog>", "<rb>", "<rtc>", "<unknown>", "</unknown>",
    "<tfoot>", "<thead>", "<noframes>x</noframes>", "<embed>", "<param>", "<source>", "<track>", "<area>",
    "<wbr>" };

// Random sequences of tokenizer fragments: broken tags, references, comments, doctypes.
const char* const kTextPieces[] = { "<", "</", ">", "/", "!", "-", "--", "&", "#", "x", "X", "3", "9", ";",
    "amp", "not", "in", "lt", "gt", "quot", "AElig", "nbsp", "\"", "'", "=", " ", "\n", "\r", "\t", "a", "b",
    "p", "i", "div", "script", "style", "title", "textarea", "svg", "math", "table", "td", "tr", "select",
    "option", "template", "DOCTYPE", "doctype", " html", "PUBLIC", "SYSTEM", "[CDATA[", "]]", "\xc3\xa9",
    "\xe4\xb8\xad", "?", "`", "plaintext", "xmp", "iframe", "noscript", "head", "body", "frameset",
    "foreignObject", "desc", "mi", "mtext", "annotation-xml", " encoding=text/html", "<!--", "-->", "<!",
    "<?", "<script>", "</script>", "<!--<script>", "</script >", "<svg>", "<math>", "<table>", "<p>", "<b>",
    "</b>", "<textarea>", "<title>", "<style>", "<template>", "<a href='", "&#x1F600;", "&#128512;", "&#0;",
    "&#xD800;", "&#x80;" };

// N is deduced from the array, so random() % N reaches every piece; count runs from 1 to
// maxPieces, e.g. with maxPieces 25 a draw of 24 gives 25 pieces, and maxPieces must be nonzero
// for the modulo.
template <size_t N>
std::string randomPage(const char* const (&pieces)[N], std::mt19937& random, size_t maxPieces)
{
    std::string html;
    size_t count = 1 + random() % maxPieces;
    for (size_t i = 0; i < count; ++i)
        html += pieces[random() % N];
    return html;
}

TEST(HtmlDifferential, RandomTagSoupMatchesReferenceTree)
{
    // A fixed seed makes the 1500 pages the same on every run, so a failure seen once recurs.
    std::mt19937 random(2024);
    for (int i = 0; i < 1500; ++i) {
        std::string html = randomPage(kTagPieces, random, 25);
        std::string ours = ourDump(html);
        // ASSERT stops at the first bad page, printing only that input; the chunk seed is the loop
        // index, so each page is cut differently.
        ASSERT_EQ(ours, referenceDump(html)) << "input: " << html;
        // Compared with our one-shot tree, already known by now to equal the reference for this
        // page.
        ASSERT_EQ(chunkedDump(html, static_cast<unsigned>(i)), ours) << "input: " << html;
    }
}

TEST(HtmlDifferential, RandomTokenizerInputMatchesReferenceTree)
{
    // Same shape as the tag-soup test, with up to 40 tokenizer fragments per page, so tags,
    // references and comments are often cut or joined in odd ways.
    std::mt19937 random(7);
    for (int i = 0; i < 1500; ++i) {
        std::string html = randomPage(kTextPieces, random, 40);
        std::string ours = ourDump(html);
        ASSERT_EQ(ours, referenceDump(html)) << "input: " << html;
        ASSERT_EQ(chunkedDump(html, static_cast<unsigned>(i)), ours) << "input: " << html;
    }
}

TEST(HtmlDifferential, SnippetsMatchWhenFedInPieces)
{
    // Seeds 1 to 4 give four different cuttings of each snippet, each checked against our own
    // one-shot tree.
    for (const char* snippet : kSnippets) {
        std::string html(snippet);
        std::string expected = ourDump(html);
        for (unsigned seed = 1; seed <= 4; ++seed)
            EXPECT_EQ(chunkedDump(html, seed), expected) << "input: " << html << " seed " << seed;
    }
}

// VESKO_HTML_CORPUS_DIR must be defined at build time; only files directly in that folder with the
// .html extension are taken, with no descent into subfolders.
std::vector<std::filesystem::path> corpusPages()
{
    std::filesystem::path folder = VESKO_HTML_CORPUS_DIR;
    std::vector<std::filesystem::path> pages;
    // directory_iterator throws if the folder cannot be opened, which fails the test rather than
    // skipping it.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".html")
            pages.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting fixes the order in which pages run and failures
    // are reported.
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps every byte as stored, so carriage returns reach the parser untranslated on
    // any platform.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HtmlDifferential, CorpusPagesMatchReferenceTree)
{
    auto pages = corpusPages();
    // An empty corpus fails instead of letting the loop below pass having checked nothing.
    ASSERT_FALSE(pages.empty());
    for (const auto& page : pages) {
        std::string html = readFile(page);
        // The reference tree is computed once per page and serves as the expectation for the
        // one-shot and all three chunked runs.
        std::string expected = referenceDump(html);
        EXPECT_EQ(ourDump(html), expected) << page;
        for (unsigned seed = 1; seed <= 3; ++seed)
            EXPECT_EQ(chunkedDump(html, seed), expected) << page << " seed " << seed;
    }
}

// A template's column group ignores each character that is not white space on its own: the
// white space around it is still inserted, as if the character were not there.
TEST(HtmlDifferential, TemplateColumnGroupIgnoresOneCharacterAtATime)
{
    // The baseline holds only white space after the col element, which is the tree each input
    // below must give.
    const std::string expected = ourDump("<template><col> \n</template>");
    // The dump must contain the text " \n" in its escaped form; otherwise the white space would be
    // missing from the baseline and the loop below could pass on two empty results.
    ASSERT_NE(expected.find("\" \\n\""), std::string::npos) << expected;
    // Each input mixes characters that are not white space into the same white space: one
    // character, two, and one before a two-byte UTF-8 character, all of which must leave the tree
    // of the baseline.
    for (const char* html : { "<template><col>; \n</template>", "<template><col>;x \n</template>",
             "<template><col> ;\xC3\xA9\n</template>" }) {
        // Attaches the input to any failure inside this iteration, since EXPECT_EQ itself does not
        // print it.
        SCOPED_TRACE(html);
        EXPECT_EQ(ourDump(html), expected);
    }
}

} // namespace
} // namespace vesko::html
