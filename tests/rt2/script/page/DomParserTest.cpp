// The page parser: scripts in document order, external script downloads, document.write.
#include <gtest/gtest.h>

#include "rt2/script/html/Node.h"
#include "tests/rt2/script/page/DomParserTestSupport.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

using Phase = DomParserState::Phase;

// Adds nothing to PageParserTest, so each test gets a fresh parser and delegate, and an external
// download ends only when the test calls finish, fail or a taken callback.
class DomParserTest : public PageParserTest { };

TEST_F(DomParserTest, ExternalScriptRunsBeforeTheInlineScriptAfterIt)
{
    // Only files in this map have content; runScriptFile looks up the url with operator[], so a
    // file left out runs as empty code.
    delegate.files["a.js"] = "order.push('a')";
    // load calls startScripts before loadText, so a.js is requested at once; its download stays
    // open, which holds back the inline script, the paragraph and the load event.
    load("<script src=a.js></script><script>order.push('inline')</script><p id=end></p>");
    EXPECT_EQ(phase(), Phase::Blocked);
    EXPECT_EQ(order(), "");
    EXPECT_EQ(delegate.documentsLoaded, 0);
    // Ending the download runs a.js, then the parse goes on: the inline script runs, the paragraph
    // is built and onDocumentLoaded fires once.
    finish("a.js");
    EXPECT_EQ(order(), "a,inline");
    EXPECT_EQ(phase(), Phase::Finished);
    EXPECT_EQ(delegate.documentsLoaded, 1);
    EXPECT_NE(parser->getElementById("end"), nullptr);
}

TEST_F(DomParserTest, ScriptDownloadedBeforeScriptsAreRunnableRunsWhenTheyBecomeRunnable)
{
    delegate.files["a.js"] = "order.push('a')";
    // Passing false skips startScripts, so scripts are not yet runnable while the page is parsed.
    load("<script src=a.js></script><script>order.push('inline')</script>", false);
    // The download ends while scripts are not runnable, so a.js is not run yet and the parse stays
    // Blocked.
    finish("a.js");
    EXPECT_EQ(order(), "");
    EXPECT_EQ(phase(), Phase::Blocked);
    // Making scripts runnable runs the file that already downloaded, then the inline script after
    // it.
    parser->startScripts();
    EXPECT_EQ(order(), "a,inline");
    EXPECT_EQ(delegate.documentsLoaded, 1);
    // A second start changes nothing.
    parser->startScripts();
    // delegate.ran counts external files run through runScriptFile; one entry shows the second
    // startScripts did not run a.js again.
    EXPECT_EQ(delegate.ran.size(), 1u);
}

TEST_F(DomParserTest, FailedOrTimedOutScriptIsSkipped)
{
    delegate.files["a.js"] = "order.push('a')";
    delegate.files["b.js"] = "order.push('b')";
    load("<script src=a.js></script><script src=b.js></script><script>order.push('inline')</script>");
    // The failed download is skipped; by the next check both a.js and b.js have been requested.
    fail("a.js");
    ASSERT_EQ(delegate.requested, (std::vector<std::string> { "a.js", "b.js" }));
    // A timeout is handled like the failure: b.js is skipped and the parse reaches the inline
    // script.
    take("b.js")->onTimeout();
    EXPECT_EQ(order(), "inline");
    // No external file ran, yet the page still finished and fired its load event once.
    EXPECT_TRUE(delegate.ran.empty());
    EXPECT_EQ(delegate.documentsLoaded, 1);
}

TEST_F(DomParserTest, OnlyTheBlockingScriptResumesAndOnlyOnce)
{
    delegate.files["a.js"] = "order.push('a')";
    delegate.files["b.js"] = "order.push('b')";
    load("<script src=a.js></script><script src=b.js></script><script>order.push('inline')</script>");
    // take removes the callback from delegate.downloads, so the test keeps it and can call it
    // again after it has been used.
    std::unique_ptr<ScriptLoadCallback> first = take("a.js");
    // a.js runs, and the parse then stops at b.js, whose download is still open.
    first->onLoaded("a.js");
    EXPECT_EQ(phase(), Phase::Blocked);
    // The first script's callback again, and in every form: the parse waits for b.js.
    first->onLoaded("a.js");
    first->onError();
    first->onTimeout();
    // Still "a": the repeated success, error and timeout calls from a.js's callback neither reran
    // a.js nor moved the parse past b.js.
    EXPECT_EQ(order(), "a");
    EXPECT_EQ(phase(), Phase::Blocked);
    finish("b.js");
    EXPECT_EQ(order(), "a,b,inline");
    // After the end nothing resumes.
    first->onLoaded("a.js");
    EXPECT_EQ(order(), "a,b,inline");
    EXPECT_EQ(delegate.documentsLoaded, 1);
}

TEST_F(DomParserTest, ScriptWithSourceAndTextRunsOnlyTheFile)
{
    delegate.files["a.js"] = "order.push('file')";
    // The upper-case SRC attribute is still read as the source, so b.js is downloaded like a.js.
    load("<script src=a.js>order.push('text')</script><script SRC=b.js></script>");
    finish("a.js");
    // b.js is requested only after a.js finished, since the parse is held at a.js until then.
    EXPECT_EQ(delegate.requested, (std::vector<std::string> { "a.js", "b.js" }));
    finish("b.js");
    // The text inside the first tag never runs; b.js has no entry in files, so it runs as empty
    // code and adds nothing.
    EXPECT_EQ(order(), "file");
}

TEST_F(DomParserTest, PageWithoutScriptsLoadsOnce)
{
    // With no script to wait for, the parse finishes inside load and fires onDocumentLoaded.
    load("<!DOCTYPE html><html><body><div id=a>x</div></body></html>");
    EXPECT_EQ(phase(), Phase::Finished);
    EXPECT_EQ(delegate.documentsLoaded, 1);
    EXPECT_NE(parser->getElementById("a"), nullptr);
    // flush and startScripts after the end do not fire the load event a second time.
    parser->flush();
    parser->startScripts();
    EXPECT_EQ(delegate.documentsLoaded, 1);
}

TEST_F(DomParserTest, WrittenParagraphLandsBeforeTheElementsAfterTheScript)
{
    // The write happens while the script runs; the written paragraph is parsed in place, before
    // the div that follows the script in the page.
    load("<body><div id=before></div><script>document.write('<p id=w>written</p>')</script>"
         "<div id=after></div></body>");
    ASSERT_EQ(delegate.documentsLoaded, 1);
    // The script element has no id, so getAttribute returns null, which join turns into the empty
    // entry: before, script, w, after gives 'before,,w,after'.
    checkScript(R"JS(
        var body = document.getElementsByTagName('body')[0];
        var ids = body.childNodes.map(function (n) { return n.getAttribute('id'); });
        assertEqual(ids.join(','), 'before,,w,after');
        assertEqual(document.getElementById('w').innerText, 'written');
    )JS");
}

TEST_F(DomParserTest, WriteThenLookupFindsTheWrittenElement)
{
    // The lookup right after the write parses the written text, but not the rest of the page:
    // #after is not found while the script runs.
    load("<body><script>"
         "document.write('<div id=w1><span id=w2>in</span></div>');"
         "var found = document.getElementById('w2');"
         "order.push(found ? found.innerText : 'missing');"
         "order.push(document.getElementById('after') ? 'too far' : 'page not continued');"
         "</script><p id=after></p></body>");
    EXPECT_EQ(order(), "in,page not continued");
    // Once the script is done the page goes on and #after exists.
    EXPECT_NE(parser->getElementById("after"), nullptr);
}

TEST_F(DomParserTest, TwoWritesAreOneChunk)
{
    // The two writes are joined before parsing, so the attribute split over them reads id="first".
    load("<body><script>document.write('<p id=\"fi');document.write('rst\">x</p>');</script></body>");
    EXPECT_NE(parser->getElementById("first"), nullptr);
    EXPECT_EQ(parser->getElementById("fi"), nullptr);
}

TEST_F(DomParserTest, WrittenScriptsRun)
{
    delegate.files["w.js"] = "order.push('written file')";
    // The first write is an inline script, which runs during the writing script; the second holds
    // w.js, which blocks the page.
    load("<body><script>order.push('one');document.write('<script>order.push(\"written\")<\\/script>');"
         "document.write('<script src=w.js><\\/script><p id=afterWrite></p>');</script>"
         "<script>order.push('two')</script></body>");
    EXPECT_EQ(order(), "one,written");
    EXPECT_EQ(phase(), Phase::Blocked);
    // w.js runs, then the parse goes on with the rest of the written text and then the page's last
    // script.
    finish("w.js");
    EXPECT_EQ(order(), "one,written,written file,two");
    EXPECT_NE(parser->getElementById("afterWrite"), nullptr);
    // Written text counts its lines from 0, the page from 1.
    EXPECT_EQ(delegate.lines, (std::vector<int> { 1, 0, 1 }));
}

// The lookup in the writing script parses the written text up to the external script; the writing
// script still runs to its end.
TEST_F(DomParserTest, FlushThatMeetsAnExternalScriptStopsThePage)
{
    delegate.files["w.js"] = "order.push('w')";
    load("<body><script>document.write('<script src=w.js><\\/script><i id=wi></i>');"
         "document.getElementById('x');order.push('after flush');</script>"
         "<script>order.push('next')</script><b id=b></b></body>");
    // The writing script finished; the page waits for the written external script.
    EXPECT_EQ(order(), "after flush");
    EXPECT_EQ(phase(), Phase::Blocked);
    // The page's own content after the writing script is not parsed while w.js is open.
    EXPECT_EQ(parser->getElementById("b"), nullptr);
    finish("w.js");
    // w.js runs first, then the written <i>, then the page's next script and the <b>.
    EXPECT_EQ(order(), "after flush,w,next");
    EXPECT_NE(parser->getElementById("wi"), nullptr);
    EXPECT_NE(parser->getElementById("b"), nullptr);
    EXPECT_EQ(delegate.documentsLoaded, 1);
}

TEST_F(DomParserTest, DownloadsAnsweredAtOnceKeepTheOrder)
{
    delegate.files["now.js"] = "order.push('now')";
    // answerAtOnce ends these downloads inside loadScript: now.js as loaded, gone.js as failed.
    delegate.answerAtOnce["now.js"] = true;
    delegate.answerAtOnce["gone.js"] = false;
    load("<body><script>document.write('<script src=gone.js><\\/script><script src=now.js><\\/script><i "
         "id=wi></i>');"
         "order.push(document.getElementById('wi') ? 'flushed' : 'missing');</script>"
         "<script>order.push('next')</script><script src=now.js></script><b id=end></b></body>");
    // While the lookup parses the written text, gone.js fails and now.js runs at once, before
    // 'flushed'; the page's own now.js runs last, and since no download stays open the parse
    // finishes.
    EXPECT_EQ(order(), "now,flushed,next,now");
    EXPECT_EQ(phase(), Phase::Finished);
    EXPECT_EQ(delegate.documentsLoaded, 1);
    EXPECT_NE(parser->getElementById("end"), nullptr);
}

TEST_F(DomParserTest, ExternalScriptWritesAndLooksUp)
{
    // An external script can write too; its own lookup finds the paragraph it wrote.
    delegate.files["a.js"]
        = "document.write('<p id=fromFile></p>'); order.push(!!document.getElementById('fromFile'))";
    load("<body><script src=a.js></script><p id=later></p></body>");
    finish("a.js");
    EXPECT_EQ(order(), "true");
    EXPECT_NE(parser->getElementById("later"), nullptr);
}

TEST_F(DomParserTest, TextWrittenBeforeThePageWaitsForItsFirstStop)
{
    // Text written before any page is held, and is parsed only when the parse first stops.
    parser->write("<p id=early></p>");
    load("<body><div id=first></div><script>order.push(!!document.getElementById('early'))</script>"
         "<div id=last></div></body>");
    // The first stop is at the inline script's lookup, so the held paragraph is parsed in after
    // the script element.
    EXPECT_EQ(order(), "true") << "the lookup parses it at the first stop";
    // The script element has no id, which gives the empty entry: first, script, early, last.
    checkScript(R"JS(
        var ids = document.getElementsByTagName('body')[0].childNodes.map(function (n) { return n.getAttribute('id'); });
        assertEqual(ids.join(','), 'first,,early,last');
    )JS");
}

TEST_F(DomParserTest, WriteAfterTheEndIsDroppedWithAWarning)
{
    load("<body><p id=a></p></body>");
    LogCapture log;
    // The page is Finished, so the write is only logged and dropped.
    eval("document.write('<p id=late></p>')");
    EXPECT_TRUE(log.contains("document.write after the page was parsed"));
    EXPECT_EQ(parser->getElementById("late"), nullptr);
    // Nothing is queued to be parsed later.
    EXPECT_FALSE(parser->state()->hasPendingWrite());
}

TEST_F(DomParserTest, ManyInlineScriptsDoNotNest)
{
    std::string page = "<body>";
    // 3000 inline scripts in a row, each run to its end before the parse goes on.
    for (int i = 0; i < 3000; ++i)
        page += "<script>order.push(1)</script>";
    page += "<p id=end></p></body>";
    load(page);
    EXPECT_EQ(evalNumber("order.length"), 3000);
    EXPECT_EQ(delegate.documentsLoaded, 1);
}

TEST_F(DomParserTest, ScriptLinesAreThoseOfThePage)
{
    load("<html>\n<head>\n<script>\norder.push(1)</script></head></html>");
    EXPECT_EQ(delegate.lines, (std::vector<int> { 3 }));
}

TEST_F(DomParserTest, NodesOutliveTheParserWithoutTheirTree)
{
    load("<body><div id=a class=c>t</div></body>");
    // kept is a global, so the wrapper outlives the parser's tree.
    checkScript("var kept = document.getElementById('a');");
    // After destroy, the kept wrapper still exists but reads no attributes and no children, and
    // lookups return undefined.
    parser->destroy();
    checkScript(R"JS(
        assertEqual(kept.getAttribute('class'), undefined);
        assertEqual(kept.childNodes, undefined);
        assertEqual(document.getElementById('a'), undefined);
    )JS");
}

} // namespace
} // namespace vesko::test
