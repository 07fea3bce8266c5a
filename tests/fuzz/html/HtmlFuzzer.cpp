// The HTML tokenizer and tree builder: a whole page at once, the same page arriving in chunks
// of fuzzer-chosen sizes, and text written by scripts at the stops after their end tags. The
// chunked parse must build the same tree as the whole one.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "rt2/script/html/Parser.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

using vesko::html::Node;
using vesko::html::Parser;
using vesko::html::Tokenizer;

namespace {

// Structure only: enough to compare two trees without depending on source positions.
void dump(const Node& node, std::string& out)
{
    out += node.name();
    out += '(';
    out += node.text();
    for (const Node* child : node.children())
        dump(*child, out);
    out += ')';
}

std::string dumpTree(const Node* root)
{
    std::string out;
    if (root)
        dump(*root, out);
    return out;
}

// Feeds the page in chunks; every chunk size comes from the control bytes.
std::unique_ptr<Node> parseInChunks(std::string_view page, vesko::fuzz::FuzzInput& control)
{
    Parser parser;
    parser.tokenizer().pushOwnedInput(std::string(), Tokenizer::InputEnd::Open);
    size_t offset = 0;
    for (;;) {
        Parser::Status status = parser.run();
        if (status == Parser::Status::Finished)
            break;
        if (status == Parser::Status::ChunkEnded) {
            parser.tokenizer().popInput();
            continue;
        }
        if (status == Parser::Status::NeedInput) {
            if (offset >= page.size()) {
                parser.tokenizer().closeInput();
                continue;
            }
            size_t n = 1 + control.byte() % 64;
            n = std::min(n, page.size() - offset);
            parser.tokenizer().appendInput(page.substr(offset, n));
            offset += n;
        }
    }
    return parser.takeDocument();
}

// Writes control-chosen snippets after scripts, the way document.write does.
void parseWithWrites(std::string_view page, vesko::fuzz::FuzzInput& control)
{
    static const char* const kWritten[] = { "<script>w</script>", "<b>", "</table>", "<tr><td>x", "<!--",
        "<svg><p>", "&amp", "</script>", "<frameset>", "<template><td>" };
    Parser parser;
    parser.tokenizer().pushInput(page);
    int writes = 0;
    for (;;) {
        Parser::Status status = parser.run();
        if (status == Parser::Status::Finished || status == Parser::Status::NeedInput)
            break;
        if (status == Parser::Status::ChunkEnded) {
            parser.tokenizer().popInput();
            continue;
        }
        // A page's scripts cannot write forever; neither does the fuzzer.
        const uint8_t choice = control.byte();
        if (writes < 64 && choice % 2) {
            ++writes;
            parser.tokenizer().pushOwnedInput(
                kWritten[(choice / 2) % std::size(kWritten)], Tokenizer::InputEnd::Closed, 0);
        }
    }
    parser.treeBuilder().finish();
    (void)dumpTree(parser.document());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const uint8_t controlLength = input.byte();
    const std::string control(input.take(controlLength));
    const std::string page(input.rest());

    const std::string whole = dumpTree(Parser::parse(page).get());
    vesko::fuzz::FuzzInput chunks(reinterpret_cast<const uint8_t*>(control.data()), control.size());
    VESKO_FUZZ_CHECK(dumpTree(parseInChunks(page, chunks).get()) == whole);
    vesko::fuzz::FuzzInput writes(reinterpret_cast<const uint8_t*>(control.data()), control.size());
    parseWithWrites(page, writes);
    return 0;
}
