/*
 * Tests for the networking helpers: URL percent-encoding, how a RequestInfo picks its HTTP method
 * and whether it sends a body, header parsing and removal, and escaping in result JSON. Each
 * table-driven loop streams its inputs into the failure message, so a failing case names itself.
 */
#include <gtest/gtest.h>

#include "rt2/net/HttpRequest_oc_impl.h"
#include "rt2/net/Network.h"
#include "rt2/net/RequestInfo.h"

namespace vesko {
namespace {

TEST(HttpRequest, PercentEncodesWhatAUrlCannotHold)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Valid escapes such as %41 are kept as they are, while a stray or malformed % becomes %25.
    // Reserved and unreserved URL characters pass through unchanged. Non-ASCII bytes and CR/LF are
    // encoded one byte at a time in uppercase hex.
    const Case cases[] = {
        { "http://h/a b?q=1&r=x y", "http://h/a%20b?q=1&r=x%20y" },
        { "http://h/%41%2f%zz%4", "http://h/%41%2f%25zz%254" },
        { "http://h/%", "http://h/%25" },
        { "http://h/\"<>\\^`{|}", "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D" },
        { "http://h/\xe4\xb8\xad", "http://h/%E4%B8%AD" },
        { "http://u:p@h:80/!$&'()*+,-./:;=?@_~", "http://u:p@h:80/!$&'()*+,-./:;=?@_~" },
        { "http://h/a\r\nb", "http://h/a%0D%0Ab" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpRequest_oc_impl::percentEncode(c.in), c.out) << c.in;
}

TEST(RequestInfo, MethodsBodiesAndHeaderLines)
{
    struct Case {
        int32_t kind;
        const char* method;
        bool body;
        const char* expected;
        bool sends;
    };
    // A non-empty method overrides kind, so RequestPost with "GET" sends no body. RequestOther
    // with no method falls back to GET. A body goes out only for POST, PUT and PATCH, and even a
    // bodiless POST still sends one.
    const Case cases[] = {
        { RequestGet, "", true, "GET", false },
        { RequestDownload, "", false, "GET", false },
        { RequestGetToMemory, "", false, "GET", false },
        { RequestHead, "", false, "HEAD", false },
        { RequestPost, "", false, "POST", true },
        { RequestUpload, "", true, "POST", true },
        { RequestPut, "", true, "PUT", true },
        { RequestOther, "DELETE", false, "DELETE", false },
        { RequestOther, "PATCH", true, "PATCH", true },
        { RequestOther, "", false, "GET", false },
        { RequestPost, "GET", true, "GET", false },
    };
    for (const Case& c : cases) {
        RequestInfo request;
        request.kind = c.kind;
        request.method = c.method;
        if (c.body)
            request.body.copy("x", 1);
        EXPECT_EQ(request.methodName(), c.expected) << c.kind << " " << c.method;
        EXPECT_EQ(request.sendsBody(), c.sends) << c.kind << " " << c.method;
    }

    RequestInfo request;
    // Numbers and booleans become text, and null or object values are dropped. An array or empty
    // input leaves the list as it was.
    request.setHeaders(R"({"A":"1","B":2,"C":true,"D":null,"E":{}})");
    request.setHeaders("[1,2]");
    request.setHeaders("");
    EXPECT_EQ(request.headers, (std::vector<std::string> { "A: 1", "B: 2", "C: true" }));
    // Header names match regardless of case on removal.
    request.addHeader("if-none-match", "x");
    request.removeHeader("If-None-Match");
    request.removeHeader("b");
    EXPECT_EQ(request.headers, (std::vector<std::string> { "A: 1", "C: true" }));
}

TEST(Network, ResultJsonIsEscaped)
{
    // Quotes, backslashes and newlines are escaped, and the code is written as a bare number.
    EXPECT_EQ(makeUrlResultJson("http://h/a\"b\\c", "/tmp/x\ny", 404),
        R"({"url":"http://h/a\"b\\c","path":"/tmp/x\ny","code":404})");
    EXPECT_EQ(makeUrlResultJson("", "", 0), R"({"url":"","path":"","code":0})");
}

} // namespace
} // namespace vesko
