/*
 * Tests the shader front end from two sides. Free functions are called directly on generated
 * sources: one bounds macro expansion, one checks a source against WebGL rules and limits, one
 * hides later keywords, one rewrites a shader for GL and one translates GLSL ES 1.00 into 3.00. A
 * fixture drives whole shaders through a WebGL context into GL and reads back one drawn pixel.
 * Generator helpers build sources just under or just past a bound (term chains, call chains, macro
 * bombs), so each table pairs a source with the outcome it must have. The fixture's SetUp sets the
 * canvas size and installs the WebGL host before any context is built, and TearDown undoes these
 * steps in reverse.
 */
#include "rt2/graphics/webgl/WebGLShaderValidator.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/webgl/ShaderMacroBound.h"
#include "rt2/graphics/webgl/ShaderRewrite.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

// Prefixed to GLSL ES 1.00 fragment sources, which have no default float precision and would not
// compile without one.
constexpr const char* kPrecision = "precision mediump float;\n";

// Joins count copies of term with op between them and none before the first, so terms(3, "u") is
// "u+u+u" and terms(2, "1.0", "-") is "1.0-1.0"; a count of zero or less gives an empty string.
// With single-token terms the result is 2 * count - 1 tokens, which is how 25 terms make the 49
// tokens of the bound cases below.
std::string terms(int count, const std::string& term, const std::string& op = "+")
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? op : "") + term;
    return out;
}

// N functions, each calling the one before it; main calls the last.
std::string callChain(int count)
{
    // f0 reads the uniform u, so the chain depends on a value known only at run time; each later
    // function adds one call level below main.
    std::string source = std::string(kPrecision) + "uniform float u;\nfloat f0(float x) { return x + u; }\n";
    for (int i = 1; i < count; ++i)
        source += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1)
            + "(x) + 1.0; }\n";
    // count must be at least 1, since f0 is always written and main names f(count - 1).
    // callChain(255) puts 255 functions under main and is expected to pass, while 256 is refused
    // as too deep.
    return source + "void main() { gl_FragColor = vec4(f" + std::to_string(count - 1) + "(u)); }\n";
}

// Eight macros, each eight of the one before: 8^8 terms from a few hundred bytes.
std::string objectMacroBomb()
{
    // A0 holds eight reads of u and each later Ai holds eight copies of A(i-1), so A7 expands to
    // 8^8 = 16,777,216 reads of u and about twice as many tokens, far past every token bound used
    // here.
    std::string source = kPrecision;
    source += "#define A0 u+u+u+u+u+u+u+u\n";
    // The loop writes A1 to A7, seven more levels, and main uses only A7.
    for (int i = 1; i < 8; ++i) {
        const std::string previous = "A" + std::to_string(i - 1);
        source += "#define A" + std::to_string(i) + " " + terms(8, previous) + "\n";
    }
    // u is declared after the macros, which is enough because they are expanded only where main
    // uses A7.
    return source + "uniform float u;\nvoid main() { gl_FragColor = vec4(A7); }\n";
}

// Each F multiplies its argument's terms by eight, so eight nested calls on u give the same 8^8
// reads of u as the object macro bomb, this time through function-like expansion.
constexpr const char* kFunctionMacroBomb
    = "precision mediump float;\n"
      "#define F(x) x+x+x+x+x+x+x+x\n"
      "uniform float u;\n"
      "void main() { gl_FragColor = vec4(F(F(F(F(F(F(F(F(u))))))))); }\n";

// A macro whose expansion starts a call of another whose arguments end after it.
constexpr const char* kArgumentsLeaveTheExpansion = "#define m(a)\n"
                                                    "#define a m((a)\n"
                                                    "a)\n"
                                                    "precision mediump float;\n"
                                                    "void main() { gl_FragColor = vec4(0.0); }\n";

// Counts tokens after macro expansion under a bound of 100,000 tokens and a second bound of 64;
// sources within both report their exact count, the rest an error. The plain case traces simply:
// "float x = 1.0 + y;" is float, x, =, 1.0, +, y and ; for 7, and the function macro turns P(1.0,
// y + 2.0) into 1.0 * (y + 2.0), giving 11.
TEST(ShaderMacroBoundTest, CountsTheExpandedSourceAndStopsAtTheBounds)
{
    // One row of the table; a source past the bounds is marked by tokens 0 with leavesExpansion
    // false.
    struct Case {
        const char* name;
        std::string source;
        size_t tokens; // 0 for a source past the bounds
        bool leavesExpansion;
    };
    // "a name not followed by arguments" leaves the function-like P unexpanded (float P = 1.0 ; is
    // 5 tokens). "self reference stops" expands A once to A + 1 and no further, giving 7. After
    // #undef, T counts as a single name, giving 5. The nested arguments case has only a few
    // hundred tokens, far under 100,000, yet is expected to be refused.
    const std::vector<Case> cases = {
        { "plain", "float x = 1.0 + y;", 7, false },
        { "object macro", "#define T 1.0 + y\nfloat x = T;", 7, false },
        { "function macro", "#define P(a, b) a * (b)\nfloat x = P(1.0, y + 2.0);", 11, false },
        { "a name not followed by arguments", "#define P(a) a\nfloat P = 1.0;", 5, false },
        { "self reference stops", "#define A A + 1\nfloat x = A;", 7, false },
        { "comments and continued lines", "#define T /* c */ 1.0 \\\n + y\nfloat x = T; // T T T", 7, false },
        { "undefined again", "#define T 1 + 1\n#undef T\nint x = T;", 5, false },
        { "object macro bomb", objectMacroBomb(), 0, false },
        { "function macro bomb", kFunctionMacroBomb, 0, false },
        { "nested arguments",
            std::string("#define I(x) x\nfloat x = ") + terms(100, "I(") + "1.0" + std::string(100, ')')
                + ";",
            0, false },
        { "arguments leaving an expansion", kArgumentsLeaveTheExpansion, 0, true },
    };
    // SCOPED_TRACE tags every failure below with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShaderMacroBound bound = boundMacroExpansion(c.source, 100'000, 64);
        // A refused source must carry an error and report no more tokens than the bound, so
        // counting has to stop at the bound rather than run a bomb to its end.
        if (c.tokens == 0 && !c.leavesExpansion) {
            EXPECT_FALSE(bound.error.empty());
            EXPECT_LE(bound.tokens, 100'000u);
            continue;
        }
        // Every other case has no error. The case whose arguments leave an expansion expects a
        // count of 0 beside its flag, so that outcome shows in the flag and not in the count.
        EXPECT_EQ(bound.error, "");
        EXPECT_EQ(bound.tokens, c.tokens);
        EXPECT_EQ(bound.argumentsLeaveAnExpansion, c.leavesExpansion);
    }
}

// A source that defines no macro is counted as it stands; an unused definition, which takes the
// count through the expansion, changes neither the count nor where it stops.
TEST(ShaderMacroBoundTest, SourcesWithoutMacrosCountAsTheirExpansion)
{
    // A row pairs a source with its expected count under a bound of 50.
    struct Case {
        const char* name;
        std::string source;
        size_t tokens;
    };
    // Directive lines are left out of the counts: "precision mediump float;" and "float x = 1.0;"
    // make 4 + 5 = 9. A # inside a line starts no directive, so A is never defined and the case
    // counts 7. A backslash-newline between # and define still makes one directive, so A becomes 1
    // + 1 and "int x = A;" counts 7. 25 terms are 49 tokens; 26 terms are 51, reported as 50.
    const std::vector<Case> cases = {
        { "directives left out",
            "#version 100\n#ifdef GL_ES\nprecision mediump float;\n#endif\n#undef A\nfloat x = 1.0;\n", 9 },
        { "comments and continued lines", "float /* a\nb */ x = 1.0 \\\n + y; // #define q\nint q;", 10 },
        { "a hash inside a line", "float x; # define A\nA", 7 },
        { "a directive's name on a continued line", "# \\\ndefine A 1 + 1\nint x = A;", 7 },
        { "at the bound", terms(25, "u"), 49 },
        { "past the bound", terms(26, "u"), 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second call adds a definition the source never uses, and both counts must agree
        // although only that source defines any macro.
        const ShaderMacroBound bound = boundMacroExpansion(c.source, 50, 64);
        const ShaderMacroBound expanded = boundMacroExpansion("#define UNUSED 1\n" + c.source, 50, 64);
        EXPECT_EQ(bound.tokens, c.tokens);
        // A count that reaches 50 is refused: 49 tokens pass with no error, while 51 real tokens
        // stop at 50 and carry one.
        EXPECT_EQ(bound.error.empty(), c.tokens < 50);
        EXPECT_EQ(expanded.tokens, bound.tokens);
        EXPECT_EQ(expanded.error, bound.error);
    }
}

// With the fourth argument true, boundMacroExpansion also writes out the expanded source when a
// call's arguments run past the expansion that began it. In the first case g expands to f(1.0 and
// the source supplies "+ 3.0)" to close the call, so x is "1.0 + 3.0" and the line becomes "1.0 +
// 3.0 * 2.0". Each #define line is left as an empty line, so later lines keep their numbers.
TEST(ShaderMacroBoundTest, ExpandsSourcesWhoseArgumentsLeaveAnExpansion)
{
    struct Case {
        const char* name;
        const char* source;
        const char* expanded; // nullptr where nothing is written
        // error is looked for as a substring of the reported error; the empty string is found in
        // any string, so those rows put no requirement on it.
        const char* error;
    };
    // In "directives kept, numbers whole" g is defined before f, yet f is in place when g is used,
    // so the call resolves and 1e-5 comes out whole. A call whose closing parenthesis never comes
    // fails with "unexpected end" and writes nothing.
    const std::vector<Case> cases = {
        { "arguments finish after the macro", "#define f(x) x * 2.0\n#define g f(1.0\nfloat y = g + 3.0);\n",
            "\n\nfloat y = 1.0 + 3.0 * 2.0 ;\n", "" },
        { "self reference in the arguments", kArgumentsLeaveTheExpansion,
            // A run of lines without directives comes out on its first line.
            "\n\nprecision mediump float; void main() { gl_FragColor = vec4(0.0); }\n\n\n", "" },
        { "directives kept, numbers whole", "#version 100\n#define g f(1e-5\n#define f(x) x\nfloat y = g);\n",
            "#version 100\n\n\nfloat y = 1e-5 ;\n", "" },
        { "conditions are not evaluated", "#define m(a)\n#define a m((a)\n#ifdef a\na)\n#endif\n", nullptr,
            "" },
        { "a call the source never closes", "#define f(x) x\n#define g f(1.0\nfloat y = g;\n", nullptr,
            "unexpected end" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShaderMacroBound bound = boundMacroExpansion(c.source, 100'000, 64, true);
        // Conditions stop the expansion before the arguments leave.
        EXPECT_EQ(bound.argumentsLeaveAnExpansion, c.expanded || *c.error);
        EXPECT_NE(bound.error.find(c.error), std::string::npos) << bound.error;
        // conditional is set only for the row with no output and no error, where an #ifdef stands
        // among the lines the arguments would run through.
        EXPECT_EQ(bound.conditional, c.expanded == nullptr && !*c.error);
        // Where no expansion is expected, expandedSource must be empty.
        EXPECT_EQ(bound.expandedSource, c.expanded ? c.expanded : "");
    }
}

// What headless Chromium does with each shader (compile and link with a plain vertex shader;
// its results are in shader_bounds_chromium.txt with the page that made them).
TEST(ShaderValidatorTest, BoundsRefuseWhatBrowsersRefuse)
{
    // Each row is a fragment shader, whether it passes, and a word its log must contain.
    struct Case {
        const char* name;
        std::string source;
        bool passes;
        // logWord is searched for in the log; an empty word matches any log, so passing rows check
        // only passed.
        const char* logWord;
    };
    // uniform declares u and opens main at "float x = ", and end closes the statement and main, so
    // a row supplies only the expression.
    const std::string uniform = std::string(kPrecision) + "uniform float u;\nvoid main() { float x = ";
    const std::string end = "; gl_FragColor = vec4(x); }\n";
    // 30,000 constant terms pass while 300 terms of u are too complex, so the complexity bound
    // bites only on chains that read a variable. 200,000 constant terms make 399,999 expression
    // tokens and are refused as too large. 255 chained functions pass and 256 are refused, marking
    // the call depth at its edge. A private array is refused at 100,000 floats but not at 10,000.
    const std::vector<Case> cases = {
        { "30,000 constant terms",
            std::string(kPrecision) + "void main() { float x = " + terms(30000, "1.0") + end, true, "" },
        // AD-HOC: browsers take this one, in seconds and hundreds of megabytes; past the token
        // bound it is refused at once.
        { "200,000 constant terms",
            std::string(kPrecision) + "void main() { float x = " + terms(200000, "1.0") + end, false,
            "too large" },
        { "100 terms of mixed operators", uniform + terms(100, "u", "*") + "+" + terms(100, "u", "-") + end,
            true, "" },
        { "300 terms", uniform + terms(300, "u") + end, false, "too complex" },
        { "30,000 terms", uniform + terms(30000, "u") + end, false, "too complex" },
        { "300 parentheses", uniform + std::string(300, '(') + "u" + std::string(300, ')') + end, true, "" },
        { "255 functions in a chain", callChain(255), true, "" },
        { "256 functions in a chain", callChain(256), false, "Call stack too deep" },
        { "800 functions in a chain", callChain(800), false, "Call stack too deep" },
        { "object macro bomb", objectMacroBomb(), false, "too large" },
        { "function macro bomb", kFunctionMacroBomb, false, "too large" },
        { "local float[10000]",
            std::string(kPrecision)
                + "uniform float u;\nvoid main() { float a[10000]; a[0] = u; gl_FragColor = vec4(a[0]); }\n",
            true, "" },
        { "local float[100000]",
            std::string(kPrecision)
                + "uniform float u;\nvoid main() { float a[100000]; a[0] = u; gl_FragColor = vec4(a[0]); }\n",
            false, "Size of declared private variable" },
        { "global float[1000000]",
            std::string(kPrecision)
                + "uniform float u;\nfloat a[1000000];\nvoid main() { a[0] = u; gl_FragColor = vec4(a[0]); "
                  "}\n",
            false, "Size of declared private variable" },
        { "bool[4097]",
            std::string(kPrecision)
                + "uniform bool b[4097];\nvoid main() { gl_FragColor = vec4(b[0] ? 1.0 : 0.0); }\n",
            false, "too many uniforms" },
    };
    // 4096 uniform vectors for each stage, so uniform bool b[4097] needs one row more than there
    // is.
    ShaderLimits limits;
    limits.vertexUniformVectors = 4096;
    limits.fragmentUniformVectors = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row is a fragment shader checked under WebGL 1 rules.
        const ShaderCheck check
            = checkShaderSource(GL_FRAGMENT_SHADER, c.source, ShaderRules::WebGL1, limits);
        EXPECT_EQ(check.passed, c.passes) << check.log;
        EXPECT_NE(check.log.find(c.logWord), std::string::npos) << check.log;
    }
}

// A chain of additions nests each in the next unless its operands fold into a constant: chains
// of constants pass however long, a chain through one of the shader's variables is too complex
// past the bound, wherever it stands.
TEST(ShaderValidatorTest, LongChainsAreTooComplexUnlessTheyFold)
{
    // Each body is placed in main and carries a chain of 600 terms.
    struct Case {
        const char* name;
        std::string body;
        bool passes;
    };
    // head declares the float u and the vec2 w, whose reads make a chain depend on a variable.
    const std::string head = "uniform float u;\nuniform vec2 w;\n";
    // Constant chains pass in every form: literals with exponents, built-in constants,
    // constructors, the shader's own const, and constants after a loop's clauses. The "returned
    // expression" body closes main and opens g, so its chain stands in a second function. One read
    // of u ahead of 600 constants fails, while the same constants pass as their own argument after
    // w and u, so what counts is whether the chain itself holds the variable.
    const std::vector<Case> cases = {
        { "literals with exponents", "gl_FragColor = vec4(" + terms(600, "1.0e+0") + ");", true },
        { "built-in constants",
            "int n = " + terms(600, "gl_MaxVertexAttribs") + "; gl_FragColor = vec4(float(n));", true },
        { "constants after a variable's argument",
            "gl_FragColor = vec4(w, u, " + terms(600, "1.0", "-") + ");", true },
        { "constructors of constants", "gl_FragColor = vec4(" + terms(600, "float(true)") + ");", true },
        { "a constant of the shader's own",
            "const float c = 1.0; gl_FragColor = vec4(" + terms(600, "c") + ");", true },
        { "constants after a loop's clauses",
            "for (int i = 0; i < 2; i++) +" + terms(600, "1.0") + "; gl_FragColor = vec4(u);", true },
        { "constants in a returned expression",
            "gl_FragColor = vec4(f());\n}\nfloat g() { return " + terms(600, "1.0") + ";", true },
        { "a chain in comments",
            "// " + terms(600, "u") + "\n/* " + terms(600, "u") + " */ gl_FragColor = vec4(u);", true },
        { "uniforms", "gl_FragColor = vec4(" + terms(600, "u") + ");", false },
        { "uniforms after a block comment", "/* a\nb */ gl_FragColor = vec4(" + terms(600, "u") + ");",
            false },
        { "after a variable", "gl_FragColor = vec4(1.0 + u + " + terms(600, "2.0", "-") + ");", false },
        { "products of a uniform's fields",
            "float s = 0.0; s += " + terms(600, "w.x * 2.0") + "; gl_FragColor = vec4(s);", false },
        { "inside a call", "gl_FragColor = vec4(sin(" + terms(600, "(u)") + "));", false },
    };
    // Default limits; only the complexity bound is under test here.
    const ShaderLimits limits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source declares f() before main and defines it after, so a body may call it; c.body
        // lands between main's braces.
        const std::string source = std::string(kPrecision) + head + "float f();\nvoid main() {\n" + c.body
            + "\n}\nfloat f() { return 1.0; }\n";
        const ShaderCheck check = checkShaderSource(GL_FRAGMENT_SHADER, source, ShaderRules::WebGL1, limits);
        // Only the first 300 characters of the log go into a failure message.
        EXPECT_EQ(check.passed, c.passes) << check.log.substr(0, 300);
        if (!c.passes) {
            EXPECT_NE(check.log.find("too complex"), std::string::npos) << check.log.substr(0, 300);
        }
    }
}

// Packs the uniforms a shader reads into fragmentUniformVectors rows of four components and fails
// the shader when they do not fit. The rows sit at the edge: vec4 a[8] fills all 8 rows and a[9]
// needs a ninth. Two mat4s take 4 rows each, so one more float has nowhere to go. Four float[8]
// fill the four columns, and a bool beside them does not fit.
TEST(ShaderValidatorTest, UniformsMustPackIntoTheContextsVectors)
{
    struct Case {
        const char* declarations;
        const char* reads;
        bool fits;
    };
    // Against 8 rows of four components.
    const std::vector<Case> cases = {
        { "uniform vec4 a[8];", "a[0]", true },
        { "uniform vec4 a[9];", "a[0]", false },
        { "uniform mat4 a; uniform mat4 b;", "a[0] + b[0]", true },
        { "uniform mat4 a; uniform mat4 b; uniform float c;", "a[0] + b[0] + c", false },
        { "uniform mat2 a[4];", "a[0][0].xyxy", true },
        { "uniform mat2 a[5];", "a[0][0].xyxy", false },
        { "uniform vec3 a[8]; uniform float b[8];", "a[0].xyzz + b[0]", true },
        { "uniform vec3 a[8]; uniform float b[9];", "a[0].xyzz + b[0]", false },
        { "uniform vec2 a[8]; uniform vec2 b[8];", "a[0].xyxy + b[0].xyxy", true },
        { "uniform float a[8]; uniform float b[8]; uniform float c[8]; uniform float d[8];",
            "vec4(a[0] + b[0] + c[0] + d[0])", true },
        { "uniform float a[8]; uniform float b[8]; uniform float c[8]; uniform float d[8]; uniform bool e;",
            "vec4(a[0] + b[0] + c[0] + d[0] + float(e))", false },
        { "struct S { vec4 v; float f; }; uniform S a[6];", "a[0].v * a[0].f", true },
        { "struct S { vec4 v; float f; }; uniform S a[7];", "a[0].v * a[0].f", false },
        // Only uniforms the shader reads take vectors; samplers count against texture units.
        { "uniform vec4 a[8]; uniform vec4 b[8];", "a[0]", true },
        { "uniform vec4 a[8]; uniform sampler2D s;", "a[0] + texture2D(s, vec2(0.0))", true },
        // Column 3 beside the vec3 rows and below them is one run of free rows.
        { "uniform vec3 a[4]; uniform float b[8]; uniform float c[4];", "a[0].xyzz + b[0] + c[0]", true },
        { "uniform vec3 a[4]; uniform float b[8]; uniform float c[5];", "a[0].xyzz + b[0] + c[0]", false },
        // Two-column arrays go to the left pair of columns first, then to the right pair.
        { "uniform vec2 a[6]; uniform vec2 b[7]; uniform float c; uniform float d[2];",
            "a[0].xyxy + b[0].xyxy + c + d[0]", true },
        { "uniform vec2 a[6]; uniform vec2 b[7]; uniform float c[3];", "a[0].xyxy + b[0].xyxy + c[0]",
            false },
    };
    ShaderLimits limits;
    // Each row's arrays reach this bound of 8. vec3 a[4], float b[8] and float c[4] use 12 + 8 + 4
    // = 24 of the 32 components and fit, but c[5] fails at 25, so where arrays land matters and
    // not only the total. In the last rows a[6] takes rows 0-5 of the left pair and b[7] rows 0-6
    // of the right pair. c and d[2] fit in the left pair's rows 6-7 and the right pair's row 7,
    // but c[3] needs three rows in one column and no column has them.
    limits.fragmentUniformVectors = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declarations);
        // Every read is wrapped in vec4(...), which is why the tables widen vec3 and vec2 reads
        // with swizzles such as .xyzz and .xyxy.
        const std::string source = std::string(kPrecision) + c.declarations
            + "\nvoid main() { gl_FragColor = vec4(" + c.reads + "); }\n";
        const ShaderCheck check = checkShaderSource(GL_FRAGMENT_SHADER, source, ShaderRules::WebGL1, limits);
        // Only passed is compared; the log is printed when it differs.
        EXPECT_EQ(check.passed, c.fits) << check.log;
    }
}

// Constant expressions and switch statements as GLSL ES has them, where glslang's front end
// alone would refuse them.
TEST(ShaderValidatorTest, ConstantFoldingAndSwitchBodiesAsTheLanguageHasThem)
{
    // Expects matrixCompMult of constant matrices to fold into a const, and switch bodies ending
    // in an empty declaration, block or statement to pass. A final label with nothing after it is
    // refused, even in a nested switch.
    struct Case {
        const char* name;
        const char* source;
        bool passes;
    };
    const Case cases[] = {
        { "matrixCompMult in a global const",
            "const mat4 c = matrixCompMult(mat4(0.2), mat4(0.5));\nvoid main() { gl_FragColor = c[0]; }",
            true },
        { "matrixCompMult in a local const and a sum",
            "void main() { const mat2 c = matrixCompMult ( mat2(0.2) , (mat2(0.5)) ) + mat2(1.0);\n"
            "gl_FragColor = vec4(c[0], c[1]); }",
            true },
        { "matrixCompMult of two matrix types",
            "const mat4 c = matrixCompMult(mat4(0.2), mat3(0.5));\nvoid main() { gl_FragColor = c[0]; }",
            false },
        { "matrixCompMult of a uniform in a const",
            "uniform mat4 u;\nconst mat4 c = matrixCompMult(u, u);\nvoid main() { gl_FragColor = c[0]; }",
            false },
        { "switch whose last label has an empty declaration",
            "#version 300 es\nout vec4 o;\nuniform int u;\nvoid main() { switch (u) { case 0: int; } o = "
            "vec4(1); }",
            true },
        { "switch whose last label has an empty block or statement",
            "#version 300 es\nout vec4 o;\nuniform int u;\n"
            "void main() { switch (u) { case 0: {} } switch (u) { default: ; } o = vec4(1); }",
            true },
        { "empty switch",
            "#version 300 es\nout vec4 o;\nuniform int u;\nvoid main() { switch (u) {} o = vec4(1); }",
            true },
        { "switch whose last label ends it",
            "#version 300 es\nout vec4 o;\nuniform int u;\nvoid main() { switch (u) { case 0: o = vec4(0); "
            "case 1: } }",
            false },
        { "nested switch whose last label ends it",
            "#version 300 es\nout vec4 o;\nuniform int u;\n"
            "void main() { switch (u) { case 0: switch (u) { default: } } o = vec4(1); }",
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = c.source;
        // A row starting with #version is GLSL ES 3.00 and is checked under WebGL 2 rules; the
        // rest are checked under WebGL 1.
        const bool essl3 = source.rfind("#version", 0) == 0;
        // The precision line goes after the version line, since #version has to come first;
        // without one it goes at position 0.
        source.insert(essl3 ? source.find('\n') + 1 : 0, "precision mediump float;\n");
        const ShaderCheck check = checkShaderSource(
            GL_FRAGMENT_SHADER, source, essl3 ? ShaderRules::WebGL2 : ShaderRules::WebGL1, ShaderLimits());
        EXPECT_EQ(check.passed, c.passes) << check.log;
    }
}

TEST(ShaderValidatorTest, TheVersionLineChoosesTheLanguageUnderWebGL2Rules)
{
    // essl3 uses uint, which GLSL ES 1.00 does not have, and a while loop, which 1.00's loop rules
    // refuse.
    const std::string essl3 = "#version 300 es\nprecision mediump float;\nout vec4 colour;\nuniform uint n;\n"
                              "void main() { uint i = 0u; while (i < n) ++i; colour = vec4(float(i)); }\n";
    const std::string essl1 = std::string(kPrecision) + "void main() { gl_FragColor = vec4(1.0); }\n";
    const ShaderLimits limits;
    EXPECT_TRUE(checkShaderSource(GL_FRAGMENT_SHADER, essl3, ShaderRules::WebGL2, limits).passed);
    // The first 15 characters of essl3 are exactly "#version 300 es", so substr(15) keeps the rest
    // from its newline on. The version line is swapped for one with spaces and tabs around # and
    // between words, and it must still be read as 300 es.
    EXPECT_TRUE(checkShaderSource(
        GL_FRAGMENT_SHADER, " \t# \tversion  300 es" + essl3.substr(15), ShaderRules::WebGL2, limits)
                    .passed);
    // A source with no version line is GLSL ES 1.00 and passes under both rules.
    EXPECT_TRUE(checkShaderSource(GL_FRAGMENT_SHADER, essl1, ShaderRules::WebGL2, limits).passed);
    EXPECT_TRUE(checkShaderSource(GL_FRAGMENT_SHADER, essl1, ShaderRules::WebGL1, limits).passed);
    // Under WebGL 1 rules a 300 es source is refused, with "version" in its log.
    const ShaderCheck webgl1 = checkShaderSource(GL_FRAGMENT_SHADER, essl3, ShaderRules::WebGL1, limits);
    EXPECT_FALSE(webgl1.passed);
    EXPECT_NE(webgl1.log.find("version"), std::string::npos) << webgl1.log;
    // GLSL ES 1.00 keeps Appendix A's loops under either rules.
    const std::string whileIn100
        = std::string(kPrecision) + "void main() { int i = 0; while (i < 4) ++i; }\n";
    // The while loop that passes in 300 es fails here under WebGL 2 rules, because this source is
    // GLSL ES 1.00.
    EXPECT_FALSE(checkShaderSource(GL_FRAGMENT_SHADER, whileIn100, ShaderRules::WebGL2, limits).passed);
    // 310 es, 300 without es, and desktop 110 are all refused under WebGL 2 rules, even with a
    // GLSL ES 1.00 body after them.
    for (const char* version : { "#version 310 es\n", "#version 300\n", "#version 110\n" }) {
        SCOPED_TRACE(version);
        EXPECT_FALSE(
            checkShaderSource(GL_FRAGMENT_SHADER, version + essl1, ShaderRules::WebGL2, limits).passed);
    }
}

// GLSL ES 1.00's loops (Appendix A) step their index with ++ or -- on either side, as browsers
// take them; a prefix step of anything else, or inside a larger expression, is no loop step.
TEST(ShaderValidatorTest, LoopsStepTheirIndexEitherSide)
{
    struct Case {
        const char* name;
        const char* body;
        bool passes;
    };
    // ++j steps a variable other than the loop's index and fails; ++i + 1 puts the step in a
    // larger expression and fails; a while loop fails under these rules whatever its body. Nested
    // loops and two loops on one line each step their own index.
    const Case cases[] = {
        { "postfix", "for (int i = 0; i < 4; i++) {}", true },
        { "prefix increment", "for (int i = 0; i < 4; ++i) {}", true },
        { "prefix decrement, spaced", "for ( int i = 4 ;i > 0;\n --  i ) {}", true },
        { "nested loops", "for (int i = 0; i < 4; ++i) { for (int j = 0; j < 2; --j) {} }", true },
        { "two loops on a line", "for (int i=0;i<2;++i){} for (int k=0;k<2;++k){}", true },
        { "another variable", "int j = 0; for (int i = 0; i < 4; ++j) {}", false },
        { "a larger expression", "for (int i = 0; i < 4; ++i + 1) {}", false },
        { "a while loop", "int i = 0; while (i < 4) { ++i; }", false },
    };
    const ShaderLimits limits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // main's body starts on its own line, so a step split across lines, as in the spaced
        // decrement, is checked inside main.
        const std::string source = std::string(kPrecision) + "void main() {\n" + c.body + "\n}\n";
        const ShaderCheck check = checkShaderSource(GL_FRAGMENT_SHADER, source, ShaderRules::WebGL1, limits);
        EXPECT_EQ(check.passed, c.passes) << check.log;
    }
}

// The names GLSL ES 1.00 leaves free that later languages took are renamed as whole words only;
// `length` where it calls the built-in stays.
TEST(ShaderValidatorTest, LaterKeywordsAreHiddenAsWholeWords)
{
    // webgl_ is prefixed to whole words only. uint and sampler2DMSArray change but uintx and xuint
    // do not. length as a call stays while .length as a member becomes .webgl_length, and dmat4x3
    // used as a variable name changes too. The block comment between .length and the semicolon is
    // kept as written.
    EXPECT_EQ(hideLaterKeywords("uint u; float uintx, xuint; sampler2DMSArray s;\n"
                                "float f = length(v) + v.length /* c */ ; float dmat4x3 = 1e5;"),
        "webgl_uint u; float uintx, xuint; webgl_sampler2DMSArray s;\n"
        "float f = length(v) + v.webgl_length /* c */ ; float webgl_dmat4x3 = 1e5;");
    const std::string essl3 = "#version 300 es\nuint u;\n";
    // A source that starts with #version 300 es comes back unchanged, uint included.
    EXPECT_EQ(hideLaterKeywords(essl3), essl3);
}

// Names that only desktop GLSL's integer-function extension gives built-ins are a GLSL ES 3.00
// shader's own to declare, as browsers take them (three.js declares `average`); a real
// redeclaration is still refused.
TEST(ShaderValidatorTest, GLSLES3ShadersMayDeclareNamesOfDesktopBuiltins)
{
    // Each name is declared as a function taking const in vec3 and called from main, and every one
    // must pass under WebGL 2 rules.
    const ShaderLimits limits;
    for (const char* name : { "average", "addSaturate", "countLeadingZeros", "absoluteDifference" }) {
        SCOPED_TRACE(name);
        const std::string source = std::string("#version 300 es\nprecision highp float;\nout vec4 o;\n")
            + "float " + name + "(const in vec3 v) { return dot(v, vec3(0.3333333)); }\n"
            + "void main() { o = vec4(" + name + "(vec3(1.0))); }\n";
        const ShaderCheck check = checkShaderSource(GL_FRAGMENT_SHADER, source, ShaderRules::WebGL2, limits);
        EXPECT_TRUE(check.passed) << check.log;
    }
    const std::string twice = "#version 300 es\nprecision highp float;\nout vec4 o;\n"
                              "float average(vec3 v) { return v.x; }\nfloat average(vec3 v) { return v.y; }\n"
                              "void main() { o = vec4(average(vec3(1.0))); }\n";
    // Two definitions of average with the same signature must still be refused.
    EXPECT_FALSE(checkShaderSource(GL_FRAGMENT_SHADER, twice, ShaderRules::WebGL2, limits).passed);
}

// GLSL ES 3.00 as WebGL 2 restricts it: no ternary or sequence operator on arrays, structures
// holding arrays or void; no packed or shared uniform blocks; texel offsets within the
// context's range. Their lawful neighbours pass.
TEST(ShaderValidatorTest, WebGL2LeavesOutOperatorsAndLayoutsOfGLSLES3)
{
    struct Case {
        const char* name;
        const char* body;
        bool passes;
    };
    // S holds bool a[3], so a ternary or sequence on S is refused like one on arrays, and f is
    // void. The "statements of void calls" row fails while its if-else alone passes, which leaves
    // the for loop's increment "i++, f()", a sequence ending in void, as what is refused.
    const Case cases[] = {
        { "ternary on arrays", "float a[2]; float b[2]; float c[2] = true ? a : b;", false },
        { "ternary on a structure holding an array", "S b; S c; S d = u > 0.0 ? b : c;", false },
        { "ternary on void", "u > 0.0 ? f() : f();", false },
        { "sequence of arrays", "float a[2]; float b[2] = (f(), a);", false },
        { "sequence of a structure holding an array", "S b; S c = (true, b);", false },
        { "sequence of void", "(f(), f());", false },
        { "ternary and sequence on vectors", "vec2 a = u > 0.0 ? vec2(1) : vec2(2); a = (u, a);", true },
        { "statements of void calls", "if (u > 0.0) f(); else f(); for (int i = 0; i < 2; i++, f()) {}",
            false },
        { "if statement of void calls", "if (u > 0.0) f(); else f();", true },
        { "texel offset at the bounds", "o = textureOffset(t, vec2(0), ivec2(-32, 31));", true },
        { "texel offset past the bounds", "o = textureOffset(t, vec2(0), ivec2(0, 32));", false },
    };
    ShaderLimits limits;
    // Texel offsets run from -32 to 31: ivec2(-32, 31) sits at both ends and passes, and ivec2(0,
    // 32) is one past the top and fails.
    limits.minTexelOffset = -32;
    limits.maxTexelOffset = 31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every body gets u, the sampler t, the output o, struct S and the void f, and lands
        // inside main.
        const std::string source = std::string("#version 300 es\nprecision highp float;\nuniform float u;\n")
            + "uniform sampler2D t;\nout vec4 o;\nstruct S { bool a[3]; };\nvoid f() {}\nvoid main() {\n"
            + c.body + "\n}\n";
        const ShaderCheck check = checkShaderSource(GL_FRAGMENT_SHADER, source, ShaderRules::WebGL2, limits);
        EXPECT_EQ(check.passed, c.passes) << check.log;
    }
    // Only std140 passes; packed and shared are refused alone or with row_major beside them.
    for (const char* layout : { "std140", "packed", "shared", "shared, row_major" }) {
        SCOPED_TRACE(layout);
        const std::string source = std::string("#version 300 es\nlayout(") + layout
            + ") uniform B { vec4 v; };\nvoid main() { gl_Position = v; }\n";
        // These are vertex shaders, which have a default float precision, so no precision line is
        // added.
        EXPECT_EQ(checkShaderSource(GL_VERTEX_SHADER, source, ShaderRules::WebGL2, limits).passed,
            std::string(layout) == "std140");
    }
    // The log names the last of the refused qualifiers in the layout.
    const ShaderCheck both = checkShaderSource(GL_VERTEX_SHADER,
        "#version 300 es\nlayout (shared, packed) uniform B { vec4 v; };\nvoid main() { gl_Position = v; }\n",
        ShaderRules::WebGL2, limits);
    EXPECT_FALSE(both.passed);
    // With shared then packed in one layout, the log must name 'packed', quoted.
    EXPECT_NE(both.log.find("'packed'"), std::string::npos) << both.log;
}

// Two or more fragment outputs each name their location; one alone may leave it out.
TEST(ShaderValidatorTest, SeveralFragmentOutputsNameTheirLocations)
{
    // Each row's outputs are declared in a GLSL ES 3.00 fragment shader with an empty main.
    const struct {
        const char* outputs;
        bool passes;
    } cases[] = {
        { "out vec4 a;", true },
        { "layout(location = 0) out vec4 a; layout(location = 1) out vec4 b;", true },
        { "out vec4 a; out vec4 b;", false },
        { "layout(location = 0) out vec4 a; out vec4 b;", false },
        { "out vec4 a[2];", true },
    };
    ShaderLimits limits;
    // Four draw buffers leave room for two outputs, so only the missing locations decide these
    // rows; an array of two passes with no location.
    limits.drawBuffers = 4;
    for (const auto& c : cases) {
        const std::string source
            = std::string("#version 300 es\nprecision highp float;\n") + c.outputs + "\nvoid main() {}\n";
        const ShaderCheck check = checkShaderSource(GL_FRAGMENT_SHADER, source, ShaderRules::WebGL2, limits);
        EXPECT_EQ(check.passed, c.passes) << c.outputs << "\n" << check.log;
    }
}

TEST(ShaderRewriteTest, ExtensionsMoveUpAndUninitialisedVariablesStartAtZero)
{
    struct Case {
        const char* name;
        const char* source;
        const char* rewritten;
    };
    const std::vector<Case> cases = {
        { "nothing to do",
            "precision mediump float;\nvoid main() { float x = 1.0; gl_FragColor = vec4(x); }\n",
            "precision mediump float;\nvoid main() { float x = 1.0; gl_FragColor = vec4(x); }\n" },
        { "extension after declarations",
            "// lit\nprecision highp float;\nuniform vec4 c;\n#extension GL_OES_standard_derivatives : "
            "enable\nvoid main() {}\n",
            "// lit\n#extension GL_OES_standard_derivatives : enable\n#line 2\nprecision highp "
            "float;\nuniform vec4 c;\n\nvoid main() {}\n" },
        { "extension in a conditional, after the version line",
            "#version 100\nprecision highp float;\n#ifdef GL_EXT_frag_depth\n#extension GL_EXT_frag_depth : "
            "enable\n#else\n#endif\n",
            "#version 100\n#ifdef GL_EXT_frag_depth\n#extension GL_EXT_frag_depth : enable\n#endif\n#line "
            "2\nprecision highp float;\n#ifdef GL_EXT_frag_depth\n\n#else\n#endif\n" },
        { "extension in an else branch", "float a;\n#if 0\n#else\n#extension GL_EXT_x : enable\n#endif\n",
            "#if 0\n#else\n#extension GL_EXT_x : enable\n#endif\n#line 1\nfloat a = float(0);\n#if "
            "0\n#else\n\n#endif\n" },
        { "locals and globals",
            "vec3 g;\nuniform vec3 u;\nvoid main() {\n  highp vec3 d, e = u, f;\n  mat2 m; bool b; int i;\n  "
            "d += u;\n}\n",
            "vec3 g = vec3(0);\nuniform vec3 u;\nvoid main() {\n  highp vec3 d = vec3(0), e = u, f = "
            "vec3(0);\n  mat2 m = mat2(0); bool b = bool(0); int i = int(0);\n  d += u;\n}\n" },
        { "what keeps its form",
            "struct S { float a; vec2 b; };\nvarying vec2 v;\nattribute vec4 p;\nconst float k = 1.0;\n"
            "float f(in float x, vec2 y);\nvoid main(in float z) {\n  float a[2]; S s;\n  for (int i = 0; i "
            "< 2; i++) {}\n  v = p.xy; // float c;\n}\n",
            "struct S { float a; vec2 b; };\nvarying vec2 v;\nattribute vec4 p;\nconst float k = 1.0;\n"
            "float f(in float x, vec2 y);\nvoid main(in float z) {\n  float a[2]; S s;\n  for (int i = 0; i "
            "< 2; i++) {}\n  v = p.xy; // float c;\n}\n" },
        { "blocks and nested statements",
            "uniform B { vec4 x; };\nvoid main() { if (true) { vec4 y; { float z; } } }\n",
            "uniform B { vec4 x; };\nvoid main() { if (true) { vec4 y = vec4(0); { float z = float(0); } } "
            "}\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each source must come back as exactly the expected text, empty lines and spacing
        // included.
        EXPECT_EQ(rewriteShaderForGL(c.source), c.rewritten);
    }
    // A vertex shader's outputs start at zero where main begins; arrays, inputs, prototypes'
    // parameters and fragment shaders are left as they are.
    const Case vertexCases[] = {
        { "GLSL ES 3.00 outputs",
            "#version 300 es\nlayout(location = 0) in vec4 p;\nflat out highp ivec2 a, b;\nout vec4 c[2];\n"
            "vec4 f(out vec4 x);\nsmooth out float d;\nvoid main(void)\n{\n  if (p.x > 0.0) d = 1.0;\n}\n",
            "#version 300 es\nlayout(location = 0) in vec4 p;\nflat out highp ivec2 a, b;\nout vec4 c[2];\n"
            "vec4 f(out vec4 x);\nsmooth out float d;\nvoid main(void)\n{ a = ivec2(0); b = ivec2(0); d = "
            "float(0);\n  if (p.x > 0.0) d = 1.0;\n}\n" },
        { "GLSL ES 1.00 varyings", "varying vec2 v;\nattribute vec4 p;\nvoid main() { gl_Position = p; }\n",
            "varying vec2 v;\nattribute vec4 p;\nvoid main() { v = vec2(0); gl_Position = p; }\n" },
        // An output the preprocessor may leave out (as engines declare theirs) is not named.
        { "outputs under conditionals",
            "#define varying out\n#ifdef USE_UV\nvarying vec2 uv;\n#if 0\nout vec3 n;\n#endif\n#endif\n"
            "varying float f;\nvoid main() { }\n",
            "#define varying out\n#ifdef USE_UV\nvarying vec2 uv;\n#if 0\nout vec3 n;\n#endif\n#endif\n"
            "varying float f;\nvoid main() { f = float(0); }\n" },
    };
    for (const Case& c : vertexCases) {
        SCOPED_TRACE(c.name);
        // With true, the vertex shader's outputs are assigned as main's body opens: a and b get
        // ivec2(0) and d gets float(0), but the array c and f's out parameter do not. Of the
        // conditional outputs only f, declared outside any #ifdef, is named.
        EXPECT_EQ(rewriteShaderForGL(c.source, true), c.rewritten);
        // With false the same source comes back unchanged.
        EXPECT_EQ(rewriteShaderForGL(c.source, false), c.source);
    }
    // A global whose initializer is no constant expression is assigned at the start of main;
    // its declaration keeps its lines.
    EXPECT_EQ(rewriteShaderForGL("uniform float u;\nfloat g = u *\n 2.0, h;\nvoid main() {\n  gl_FragColor = "
                                 "vec4(g);\n}\n",
                  false, { "g" }),
        "uniform float u;\nfloat g      \n    , h = float(0);\nvoid main() { g = u *  2.0;\n  gl_FragColor = "
        "vec4(g);\n}\n");
    // Without main's body nothing moves.
    EXPECT_EQ(rewriteShaderForGL("uniform float u;\nfloat g = u;\n", false, { "g" }),
        "uniform float u;\nfloat g = u;\n");
    // A GLSL ES 3.00 uniform block without a layout is std140 in WebGL 2, `shared` in GL: the
    // default is declared on the first line of code, after the extensions.
    EXPECT_EQ(rewriteShaderForGL("#version 300 es\n#extension GL_EXT_x : enable\nuniform B { vec4 v; };\n"),
        "#version 300 es\n#extension GL_EXT_x : enable\nlayout(std140) uniform; uniform B { vec4 v; };\n");
    // Without a #version 300 es line, the uniform block is left as it is and no default layout
    // line is added.
    EXPECT_EQ(rewriteShaderForGL("uniform B { vec4 v; };\n"), "uniform B { vec4 v; };\n");
}

// GLSL ES 1.00 in GLSL ES 3.00: the header ends in `#line 1`, so the page's lines keep their
// numbers; only whole words outside comments change, a structure's members keep their names.
TEST(ShaderRewriteTest, TranslationIntoGLSLES3KeepsTheShadersMeaning)
{
    struct Case {
        const char* name;
        const char* source;
        const char* translated;
    };
    const Case fragmentCases[] = {
        { "lookups, inputs and the colour output",
            "#version 100\n#extension GL_EXT_shader_texture_lod : require\nprecision mediump float;\n"
            "varying vec2 uv; uniform sampler2D t; uniform samplerCube c;\n"
            "void main() { gl_FragColor = texture2DLodEXT(t, uv, 1.0) + texture2D(t, uv)"
            " + textureCubeGradEXT(c, vec3(uv, 1.0), vec3(0.0), vec3(0.0)) + texture2DProj(t, vec3(uv, "
            "1.0)); }\n",
            "#version 300 es\nout highp vec4 webgl_FragColor;\n#line 1\n\n\nprecision mediump float;\n"
            "in vec2 uv; uniform sampler2D t; uniform samplerCube c;\n"
            "void main() { webgl_FragColor = textureLod(t, uv, 1.0) + texture(t, uv)"
            " + textureGrad(c, vec3(uv, 1.0), vec3(0.0), vec3(0.0)) + textureProj(t, vec3(uv, 1.0)); }\n" },
        { "members, comments, macros and the extensions' macros",
            "#extension GL_EXT_frag_depth : enable\n#define LOOK(s, c) texture2DGradEXT(s, c, vec2(0.0), "
            "vec2(0.0))\n"
            "#if defined(GL_EXT_shader_texture_lod) && __VERSION__ == 100\n"
            "struct S { float texture2D; }; // texture2D varying\n/* gl_FragColor */ void main() {\n"
            "  S s; s . texture2D = 1.0; gl_FragData[0] = vec4(s.texture2D); gl_FragDepthEXT = "
            "0.5;\n}\n#endif\n",
            "#version 300 es\n#define webgl_EXT_shader_texture_lod 1\nout highp vec4 webgl_FragData[4];\n"
            "#line 1\n\n#define LOOK(s, c) textureGrad(s, c, vec2(0.0), vec2(0.0))\n"
            "#if defined(webgl_EXT_shader_texture_lod) && 100 == 100\n"
            "struct S { float texture2D; }; // texture2D varying\n/* gl_FragColor */ void main() {\n"
            "  S s; s . texture2D = 1.0; webgl_FragData[0] = vec4(s.texture2D); gl_FragDepth = "
            "0.5;\n}\n#endif\n" },
        { "gl_FragColor broadcast to every draw buffer",
            "#extension GL_EXT_draw_buffers : require\n#extension GL_EXT_shader_texture_lod : enable\n"
            "precision mediump float; varying vec2 uv; uniform sampler2D t;\n"
            "void main() { gl_FragColor = texture2DLodEXT(t, uv, 0.0); }\n",
            "#version 300 es\nout highp vec4 webgl_FragData[4];\nhighp vec4 webgl_FragColor;\n#line 1\n\n\n"
            "precision mediump float; in vec2 uv; uniform sampler2D t;\n"
            "void webgl_main() { webgl_FragColor = textureLod(t, uv, 0.0); }\n\nvoid main() {\n    "
            "webgl_main();\n"
            "    webgl_FragData[0] = webgl_FragColor;\n    webgl_FragData[1] = webgl_FragColor;\n"
            "    webgl_FragData[2] = webgl_FragColor;\n    webgl_FragData[3] = webgl_FragColor;\n}\n" },
        // GLSL ES 3.00 refuses invariant inputs.
        { "invariant inputs",
            "#pragma STDGL invariant(all)\ninvariant varying vec2 a;\nvarying vec2 b;\ninvariant b, // both\n"
            "  gl_FragCoord;\nvoid main() { gl_FragColor = vec4(a, b); }\n",
            "#version 300 es\nout highp vec4 webgl_FragColor;\n#line 1\n\n in vec2 a;\nin vec2 b;\n \n\n"
            "void main() { webgl_FragColor = vec4(a, b); }\n" },
    };
    for (const Case& c : fragmentCases) {
        SCOPED_TRACE(c.name);
        // usesShaderTextureLod is expected true for every row but "invariant inputs", the only row
        // whose code names none of the extension's functions or macros.
        EXPECT_EQ(usesShaderTextureLod(c.source), std::string(c.name) != "invariant inputs");
        // false marks a fragment shader (the vertex call below passes true), and 4 is both the
        // size of webgl_FragData in the header and the number of copies the new main makes.
        const std::string translated = translateToEssl300(c.source, false, 4);
        EXPECT_EQ(translated, c.translated);
        // Each translation must itself be recognised as GLSL ES 3.00.
        EXPECT_TRUE(isEssl300(translated));
    }
    // A vertex shader's outputs stay invariant.
    EXPECT_EQ(
        translateToEssl300("#pragma STDGL invariant(all)\nattribute vec4 p;\ninvariant varying vec2 v;\n"
                           "uniform sampler2D t;\n"
                           "void main() { v = texture2DLod(t, p.xy, 0.0).xy; gl_Position = p; }\n",
            true),
        "#version 300 es\n#line 1\n#pragma STDGL invariant(all)\nin vec4 p;\ninvariant out vec2 v;\n"
        "uniform sampler2D t;\nvoid main() { v = textureLod(t, p.xy, 0.0).xy; gl_Position = p; }\n");
    // Only the extension's names call for the translation; a comment or a member may hold them.
    EXPECT_FALSE(usesShaderTextureLod("void main() { gl_FragColor = texture2D(t, uv); }"));
    // A comment and a member named texture2DLodEXT do not count as using the extension.
    EXPECT_FALSE(usesShaderTextureLod("// texture2DLodEXT\nvoid main() { s.texture2DLodEXT = 1.0; }"));
    // A #version 100 source is not GLSL ES 3.00.
    EXPECT_FALSE(isEssl300("#version 100\nvoid main() {}\n"));
}

// Scripts' shaders through a WebGL context, compiled and linked by GL and drawn.
class ShaderPipelineTest : public test::GLTest {
protected:
    // The canvas size goes into ScreenMetrics before recompute, and the host, whose mainGLContext
    // returns the test's screen, is installed before the context is built.
    void SetUp() override
    {
        GLTest::SetUp();
        ScreenMetrics::setCanvasWidth(kSize);
        ScreenMetrics::setCanvasHeight(kSize);
        ScreenMetrics::recompute();
        WebGLHost host;
        // The lambda captures this, so the host reaches the fixture's screen; TearDown installs an
        // empty host before the fixture goes.
        host.mainGLContext = [this] { return &screen(); };
        WebGLHost::install(std::move(host));
        // The context's drawing size is kSize by kSize, the same as the canvas set above.
        gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, kSize, kSize));
    }

    void TearDown() override
    {
        // The context reference is dropped before the host is replaced by an empty one and before
        // GLTest tears down GL, the reverse of SetUp's order.
        gl = {};
        WebGLHost::install({});
        GLTest::TearDown();
    }

    // Compile and link status, the fragment shader's info log, and the pixel read at (1, 1) packed
    // as 0xRRGGBBAA; pixel stays 0 when linking fails.
    struct Result {
        bool compiled;
        bool linked;
        std::string log;
        uint32_t pixel;
    };

    // Compiles the fragment shader, links it with a full-screen vertex shader and draws.
    Result draw(const std::string& fragment)
    {
        auto vertexShader = gl->createShader(GL_VERTEX_SHADER);
        // The vertex shader passes p straight through as the clip-space position.
        gl->shaderSource(
            vertexShader.get(), "attribute vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n");
        gl->compileShader(vertexShader.get());
        auto fragmentShader = gl->createShader(GL_FRAGMENT_SHADER);
        gl->shaderSource(fragmentShader.get(), fragment);
        gl->compileShader(fragmentShader.get());
        // Compile status and log are taken before linking, so a fragment shader that fails to
        // compile still reports its log.
        Result result { gl->getShaderParameter(fragmentShader.get(), GL_COMPILE_STATUS) == GL_TRUE, false,
            gl->getShaderInfoLog(fragmentShader.get()), 0 };
        auto program = gl->createProgram();
        gl->attachShader(program.get(), vertexShader.get());
        gl->attachShader(program.get(), fragmentShader.get());
        // Binding p to location 0 before linkProgram is what lets enableVertexAttribArray(0) and
        // vertexAttribPointer(0, ...) feed it below.
        gl->bindAttribLocation(program.get(), 0, "p");
        gl->linkProgram(program.get());
        result.linked = gl->getProgramParameter(program.get(), GL_LINK_STATUS) == GL_TRUE;
        // A failed link returns with pixel 0 and nothing drawn.
        if (!result.linked)
            return result;
        // Six (x, y) pairs make two triangles, (-1,-1), (1,-1), (-1,1) and (-1,1), (1,-1), (1,1),
        // which together cover the whole clip square, so every pixel runs the fragment shader.
        static const float kQuad[] = { -1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1 };
        auto buffer = gl->createBuffer();
        gl->bindBuffer(GL_ARRAY_BUFFER, buffer.get());
        // sizeof kQuad is 12 floats, 48 bytes.
        gl->bufferDataBytes(GL_ARRAY_BUFFER, kQuad, sizeof kQuad, GL_STATIC_DRAW);
        gl->useProgram(program.get());
        gl->enableVertexAttribArray(0);
        // Two floats per vertex, tightly packed (stride 0), from offset 0 of the bound buffer.
        gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);
        gl->drawArrays(GL_TRIANGLES, 0, 6);
        uint8_t rgba[4] = {};
        // One pixel at (1, 1), inside the quad, read into four bytes.
        gl->readPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba, sizeof rgba, ElementType::Uint8);
        // Red goes in the high byte, so opaque red reads 0xff0000ff and opaque green 0x00ff00ff.
        result.pixel = uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
        return result;
    }

    ObjectRef<WebGLRenderingContext> gl;
};

// 30,000 terms of 0.0 followed by +1.0 give x = 1.0, so a shader that gets through to GL draws
// opaque red, 0xff0000ff.
TEST_F(ShaderPipelineTest, DeepShadersCompileOrAreRefusedWithALog)
{
    // GL's compiler recurses once per term of this chain: far beyond the main thread's stack.
    const Result deep = draw(std::string(kPrecision) + "void main() { float x = " + terms(30000, "0.0")
        + "+1.0;" + " gl_FragColor = vec4(x, 0.0, 0.0, 1.0); }\n");
    EXPECT_TRUE(deep.compiled) << deep.log;
    EXPECT_TRUE(deep.linked);
    EXPECT_EQ(deep.pixel, 0xff0000ffu);

    // The refused sources are a call chain 800 deep, the object macro bomb, a call whose arguments
    // leave an expansion inside an #if block, and a bool array of 4097. Each must fail to compile,
    // fail to link, and leave ERROR in its log.
    for (const std::string& refused : { callChain(800), objectMacroBomb(),
             std::string("#define m(a)\n#define a m((a)\n#if 1\na)\n#endif\n") + kPrecision
                 + "void main() { gl_FragColor = vec4(0.0); }\n",
             std::string(kPrecision)
                 + "uniform bool b[4097];\nvoid main() { gl_FragColor = vec4(b[0] ? 1.0 : 0.0); }\n" }) {
        const Result result = draw(refused);
        EXPECT_FALSE(result.compiled);
        EXPECT_FALSE(result.linked);
        EXPECT_NE(result.log.find("ERROR"), std::string::npos) << result.log;
    }
}

TEST_F(ShaderPipelineTest, MacroArgumentsMayRunPastTheMacroThatStartedTheCall)
{
    // The source whose arguments leave an expansion must compile and link through the context.
    const Result recursive = draw(kArgumentsLeaveTheExpansion);
    EXPECT_TRUE(recursive.compiled) << recursive.log;
    EXPECT_TRUE(recursive.linked);
    // g expands to f(1.0, and the ", 0.0)" written after it completes the call, so gl_FragColor is
    // vec4(1.0, 0.0, 0.0, 1.0), opaque red.
    const Result red = draw("#define f(x, y) vec4(x, y, 0.0, 1.0)\n#define g f(1.0\n"
                            "precision mediump float;\nvoid main() { gl_FragColor = g, 0.0); }\n");
    EXPECT_TRUE(red.compiled) << red.log;
    EXPECT_EQ(red.pixel, 0xff0000ffu);
}

TEST_F(ShaderPipelineTest, ShadersAreRewrittenAsBrowsersTakeThem)
{
    // The extension is enabled on the context before draw, as WebGL requires before a shader may
    // use its #extension line and fwidth.
    gl->getExtension("OES_standard_derivatives");
    // An extension enabled after declarations, and a sum started from an uninitialised vector.
    const Result result = draw("precision mediump float;\nuniform float unused;\n"
                               "#extension GL_OES_standard_derivatives : enable\n"
                               "vec3 total;\n"
                               "void main() {\n"
                               "  vec3 light;\n"
                               "  light += vec3(0.0, 1.0, 0.0) + fwidth(vec3(0.0));\n"
                               "  total += light;\n"
                               "  gl_FragColor = vec4(total, 1.0);\n"
                               "}\n");
    EXPECT_TRUE(result.compiled) << result.log;
    // light starts at zero, so it becomes (0, 1, 0) plus fwidth of a constant, which is zero;
    // total also starts at zero, giving opaque green, 0x00ff00ff.
    EXPECT_EQ(result.pixel, 0x00ff00ffu);
}

// Names that later languages made keywords are renamed for GL: the page still finds its
// variables by the names it gave them, and reads those names back.
TEST_F(ShaderPipelineTest, RenamedVariablesKeepThePagesNames)
{
    auto vertexShader = gl->createShader(GL_VERTEX_SHADER);
    gl->shaderSource(vertexShader.get(),
        "attribute vec2 active;\nuniform float filter[2];\n"
        "void main() { gl_Position = vec4(active * filter[1], 0.0, 1.0); }\n");
    gl->compileShader(vertexShader.get());
    auto fragmentShader = gl->createShader(GL_FRAGMENT_SHADER);
    gl->shaderSource(
        fragmentShader.get(), "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    gl->compileShader(fragmentShader.get());
    auto program = gl->createProgram();
    gl->attachShader(program.get(), vertexShader.get());
    gl->attachShader(program.get(), fragmentShader.get());
    // The page binds location 3 to its own name active before linking, and getAttribLocation must
    // give back that same 3.
    gl->bindAttribLocation(program.get(), 3, "active");
    gl->linkProgram(program.get());
    // On a failed link the vertex shader's log is printed.
    ASSERT_EQ(gl->getProgramParameter(program.get(), GL_LINK_STATUS), GL_TRUE)
        << gl->getShaderInfoLog(vertexShader.get());
    EXPECT_EQ(gl->getAttribLocation(program.get(), "active"), 3);
    // filter[1] must resolve to a location, which arrives as a Number script value.
    EXPECT_EQ(gl->getUniformLocation(program.get(), "filter[1]").type(), ScriptValue::Number);
    GLState::ActiveInfo info;
    // Index 0 of the active attributes and of the active uniforms must report the page's names;
    // the uniform array reports its first element as filter[0].
    ASSERT_TRUE(gl->getActiveAttrib(program.get(), 0, info));
    EXPECT_EQ(info.name, "active");
    ASSERT_TRUE(gl->getActiveUniform(program.get(), 0, info));
    EXPECT_EQ(info.name, "filter[0]");
    // The names GL knows them by are none of the page's.
    EXPECT_EQ(gl->getAttribLocation(program.get(), "webgl_active"), -1);
    EXPECT_EQ(gl->getError(), static_cast<GLenum>(GL_NO_ERROR));
}

// WebGL 1 has one colour buffer to draw into until WEBGL_draw_buffers is enabled, whatever GL has.
TEST_F(ShaderPipelineTest, MaxDrawBuffersIsOneWithoutTheDrawBuffersExtension)
{
    // The shader draws green when gl_MaxDrawBuffers is 1 and red otherwise, so 0x00ff00ff shows
    // that the context reported one draw buffer.
    const Result result
        = draw("precision mediump float;\nvoid main() { gl_FragColor = gl_MaxDrawBuffers == 1 ? "
               "vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }\n");
    EXPECT_TRUE(result.compiled) << result.log;
    EXPECT_EQ(result.pixel, 0x00ff00ffu);
}

// Whether `context` links the two shaders (both compile).
bool links(WebGLRenderingContext& context, const std::string& vertex, const std::string& fragment)
{
    // Creates, compiles and attaches each shader, requiring each to compile (printing its source
    // and log if not), then links. Only the link status is returned, so a compile failure shows as
    // a separate test failure and not as a refused link.
    auto program = context.createProgram();
    for (auto [type, source] :
        { std::pair { GL_VERTEX_SHADER, vertex }, std::pair { GL_FRAGMENT_SHADER, fragment } }) {
        auto shader = context.createShader(type);
        context.shaderSource(shader.get(), source);
        context.compileShader(shader.get());
        EXPECT_EQ(context.getShaderParameter(shader.get(), GL_COMPILE_STATUS), GL_TRUE)
            << source << context.getShaderInfoLog(shader.get());
        context.attachShader(program.get(), shader.get());
    }
    context.linkProgram(program.get());
    return context.getProgramParameter(program.get(), GL_LINK_STATUS) == GL_TRUE;
}

// The varyings both stages declare and the fragment shader uses must pack into
// MAX_VARYING_VECTORS rows as GLSL ES 1.00 packs them, whatever room GL's linker has; others
// take none. Each case links or fails as it does in headless Chromium (with its own maximum).
TEST_F(ShaderPipelineTest, VaryingsMustPackIntoTheContextsVectors)
{
    // MAX_VARYING_VECTORS is read from GL and every row is sized from it, so the rows sit at the
    // edge whatever the driver reports; GLSL ES guarantees at least 8.
    GLint vectors = 0;
    GLState::getIntegerv(GL_MAX_VARYING_VECTORS, &vectors);
    ASSERT_GE(vectors, 8);
    // n is the maximum and over is one past it, written out as text for the array sizes.
    const std::string n = std::to_string(vectors);
    const std::string over = std::to_string(vectors + 1);
    struct Case {
        std::string name;
        std::string declarations;
        std::string writes;
        std::string reads;
        bool links;
    };
    // float[max] fills one column of every row, and float[max + 1] needs one row more, failing
    // whichever element is read. vec4 arrays of max + 1 pass while the fragment shader does not
    // read them and fail once v[0].x is read. a, b and c fill all four columns of every row, so
    // one more float d has no room.
    const std::vector<Case> cases = {
        { "float[max]", "varying float v[" + n + "];", "v[" + std::to_string(vectors - 1) + "] = 1.0;",
            "v[0]", true },
        { "float[max + 1], the last read", "varying float v[" + over + "];", "v[" + n + "] = 1.0;",
            "v[" + n + "]", false },
        { "float[max + 1], the first read", "varying float v[" + over + "];", "v[0] = 1.0;", "v[0]", false },
        { "max + 1 vec4s, only written", "varying vec4 v[" + over + "];", "v[0] = vec4(1.0);", "0.0", true },
        { "max + 1 vec4s, declared only", "varying vec4 v[" + over + "];", "", "0.0", true },
        { "max + 1 vec4s, only read", "varying vec4 v[" + over + "];", "", "v[0].x", false },
        { "four floats in each row",
            "varying float a[" + n + "]; varying float b[" + n + "]; varying vec2 c[" + n + "];",
            "a[0] = 1.0; b[0] = 1.0; c[0] = vec2(1.0);", "a[0] + b[0] + c[0].x", true },
        { "one float more",
            "varying float a[" + n + "]; varying float b[" + n + "]; varying vec2 c[" + n
                + "];"
                  " varying float d;",
            "a[0] = 1.0; b[0] = 1.0; c[0] = vec2(1.0); d = 1.0;", "a[0] + b[0] + c[0].x + d", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string vertex = "attribute vec4 p;\n" + c.declarations
            + "\nvoid main() { gl_Position = p; " + c.writes + " }\n";
        // The fragment shader declares the same varyings and reads only what the row names, so
        // unread ones take no rows.
        const std::string fragment = std::string(kPrecision) + c.declarations
            + "\nvoid main() { gl_FragColor = vec4(" + c.reads + "); }\n";
        EXPECT_EQ(links(*gl, vertex, fragment), c.links);
    }
    // A vertex output the fragment shader does not declare takes no row.
    EXPECT_TRUE(links(*gl,
        "attribute vec4 p;\nvarying vec4 v[" + n
            + "];\nvarying vec4 w;\nvoid main() { gl_Position = p; v[0] = p; w = p; }\n",
        std::string(kPrecision) + "varying vec4 v[" + n + "];\nvoid main() { gl_FragColor = v[0]; }\n"));
}

// WebGL 2 fails a link whose stages declare a uniform block member with different precisions
// (GL's linker takes it); the default precision of each stage counts where none is written.
// Each case links or fails as it does in headless Chromium.
TEST_F(ShaderPipelineTest, UniformBlockMembersAgreeOnPrecisionAcrossStages)
{
    // A WebGL 2 context built with the same arguments as the fixture's.
    auto gl2 = ObjectRef<WebGL2RenderingContext>::adopt(new WebGL2RenderingContext(nullptr, 7, kSize, kSize));
    struct Case {
        const char* name;
        const char* vertexBlock;
        const char* fragmentPrecision;
        const char* fragmentBlock;
        bool links;
    };
    // A vertex shader's floats and ints default to highp. So "defaults of highp stages" agrees
    // with a highp fragment shader and disagrees with a mediump one, and an int with no precision
    // disagrees across the stages. A mismatch in a field of a structure member also fails the
    // link.
    const Case cases[] = {
        { "same precision", "uniform B { mediump vec4 v; };", "highp", "uniform B { mediump vec4 v; };",
            true },
        { "mediump and highp", "uniform B { mediump vec4 v; };", "highp", "uniform B { highp vec4 v; };",
            false },
        { "defaults of highp stages", "uniform B { vec4 v; };", "highp", "uniform B { vec4 v; };", true },
        { "default highp and mediump", "uniform B { vec4 v; };", "mediump", "uniform B { vec4 v; };", false },
        { "a field of a structure member", "struct S { mediump float f; }; uniform B { S s; vec4 v; };",
            "highp", "struct S { highp float f; }; uniform B { S s; vec4 v; };", false },
        // A fragment shader's ints are mediump unless it says otherwise, its bools of no precision.
        { "ints", "uniform B { int i; };", "highp", "uniform B { int i; };", false },
        { "bools", "uniform B { bool b; };", "mediump", "uniform B { bool b; };", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither stage reads the block; declaring it is enough for its precisions to be compared.
        const std::string vertex = std::string("#version 300 es\n") + c.vertexBlock
            + "\nvoid main() { gl_Position = vec4(0.0); }\n";
        const std::string fragment = std::string("#version 300 es\nprecision ") + c.fragmentPrecision
            + " float;\n" + c.fragmentBlock + "\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
        EXPECT_EQ(links(*gl2, vertex, fragment), c.links);
    }
}

// GLSL ES 1.00 cases where WebGL's rules differ from the language's or from GL's compiler:
// characters outside the language's set where the preprocessor skips them, comments, the
// nesting of structures. Each case and what headless Chromium does with it is in
// glsl_rules_chromium.txt (made by glsl_rules_chromium.html).
TEST_F(ShaderPipelineTest, GlslRulesAsBrowsersTakeThem)
{
    // The case file is read from the source tree, located through VESKO_SOURCE_ROOT.
    std::ifstream file(std::string(VESKO_SOURCE_ROOT) + "/tests/rt2/graphics/webgl/glsl_rules_chromium.txt");
    ASSERT_TRUE(file.good());
    struct Case {
        std::string name;
        bool compiles;
        bool links;
        std::string source;
    };
    std::vector<Case> cases;
    std::string line;
    // A line starting with "=== " opens a case: its name, then compile=... and link=..., read as
    // whitespace-separated words, so a name cannot hold spaces. Any value other than exactly
    // compile=true or link=true reads as false.
    while (std::getline(file, line)) {
        if (line.rfind("=== ", 0) == 0) {
            std::istringstream head(line.substr(4));
            std::string compile;
            std::string link;
            Case c;
            head >> c.name >> compile >> link;
            c.compiles = compile == "compile=true";
            c.links = link == "link=true";
            cases.push_back(std::move(c));
        } else if (!cases.empty()) {
            cases.back().source += line + "\n";
        }
    }
    // An empty or unreadable file would let the loop pass without checking anything, so at least
    // one case is required.
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case goes through draw, so a compile failure still reports its log and the link
        // result is compared with the file's.
        const Result result = draw(c.source);
        EXPECT_EQ(result.compiled, c.compiles) << result.log;
        EXPECT_EQ(result.linked, c.links);
        if (!c.compiles) {
            // A refused shader must leave ERROR in its info log.
            EXPECT_NE(result.log.find("ERROR"), std::string::npos) << result.log;
        }
    }
}

} // namespace
} // namespace vesko
