// Hostile shaders through a WebGL context: each is compiled and linked with a plain shader of the
// other stage, as a page would, and its wall time and the rise of the process's peak resident
// memory are measured. Goal, printed with "met" / "NOT MET" after the run: every shader compiles
// or is refused within 1 s and 256 MB. Each figure is also given as a ratio to a plain shader's
// compile and link measured in the same run.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/UniformDrawScene.h"
#include "platform/gl/GLApi.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace {

using namespace vesko;

// The time limit applies to each hostile shader's own compile and link. The plain shader is only a
// reference and is never checked against it.
constexpr double kMaxSeconds = 1.0;
// Compared with the rise of peak resident memory over one compile and link, after the peak has
// been reset to the current size.
constexpr double kMaxMegabytes = 256.0;
// The shaders at the uniform limits through the context (WebGL's checks and rewrites, glslang,
// GL), against glslang's front end alone on the same sources: the longest of them are refused
// before glslang builds them.
constexpr double kMaxLimitRatio = 0.5;
// This is prefixed to the fragment sources, because GLSL ES fragment shaders need a default float
// precision. The vertex sources here go without it.
constexpr const char* kPrecision = "precision mediump float;\n";

// Joins count copies of term with '+': terms(3, "u") gives "u+u+u", and a count of 0 gives an
// empty string.
std::string terms(int count, const std::string& term)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? "+" : "") + term;
    return out;
}

// Each function adds 1.0 to the one before it, so main's call nests count deep. count must be at
// least 1, since main calls f(count - 1).
std::string callChain(int count)
{
    // f0 reads the uniform u, so the chain cannot be folded to a constant.
    std::string source = std::string(kPrecision) + "uniform float u;\nfloat f0(float x) { return x + u; }\n";
    for (int i = 1; i < count; ++i)
        source += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1)
            + "(x) + 1.0; }\n";
    return source + "void main() { gl_FragColor = vec4(f" + std::to_string(count - 1) + "(u)); }\n";
}

// Each function calls the one before it twice: inlined, main doubles with every function.
std::string doublingChain(int count)
{
    // f0 multiplies by u, so no level of the chain is constant.
    std::string source = std::string(kPrecision) + "uniform float u;\nfloat f0(float x) { return x * u; }\n";
    for (int i = 1; i < count; ++i) {
        const std::string previous = "f" + std::to_string(i - 1);
        // Two calls to the previous function per level: for doublingChain(30), fully inlining f29
        // gives 2^29 calls of f0.
        source += "float f" + std::to_string(i) + "(float x) { return " + previous + "(x) + " + previous
            + "(x + 1.0); }\n";
    }
    return source + "void main() { gl_FragColor = vec4(f" + std::to_string(count - 1) + "(u)); }\n";
}

// A0 is 8 copies of u, and each A(i) is 8 copies of A(i-1). A7 therefore expands to 8^8 =
// 16,777,216 u's, from a source of a few hundred bytes.
std::string objectMacroBomb()
{
    std::string source = std::string(kPrecision) + "#define A0 u+u+u+u+u+u+u+u\n";
    for (int i = 1; i < 8; ++i)
        source += "#define A" + std::to_string(i) + " " + terms(8, "A" + std::to_string(i - 1)) + "\n";
    // u is declared after the macros. That is enough, because macros are only expanded where A7 is
    // used.
    return source + "uniform float u;\nvoid main() { gl_FragColor = vec4(A7); }\n";
}

// A single main with count accumulating statements, such as "x += u * 3.0;". The factor cycles
// through 0 to 6.
std::string manyStatements(int count)
{
    std::string source = std::string(kPrecision) + "uniform float u;\nvoid main() {\n  float x = 0.0;\n";
    for (int i = 0; i < count; ++i)
        source += "  x += u * " + std::to_string(i % 7) + ".0;\n";
    return source + "  gl_FragColor = vec4(x);\n}\n";
}

struct Case {
    std::string name;
    // A complete fragment shader source, compiled against the plain vertex shader in
    // compileAndLink.
    std::string fragment;
};

// Each case is the same hostile construct at one or more sizes. The first two sums have no
// uniform, so every term is a constant. The uniform sums and nesting read u, so they cannot be
// folded.
std::vector<Case> cases()
{
    // Source that opens a main assigning to x. end closes the expression and writes x to
    // gl_FragColor.
    const std::string uniformStart = std::string(kPrecision) + "uniform float u;\nvoid main() { float x = ";
    const std::string end = "; gl_FragColor = vec4(x); }\n";
    return {
        { "30,000 constant terms",
            std::string(kPrecision) + "void main() { float x = " + terms(30000, "1.0") + end },
        { "200,000 constant terms",
            std::string(kPrecision) + "void main() { float x = " + terms(200000, "1.0") + end },
        { "30,000 uniform terms", uniformStart + terms(30000, "u") + end },
        { "10,000 nested parentheses",
            uniformStart + std::string(10000, '(') + "u" + std::string(10000, ')') + end },
        { "chain of 255 functions", callChain(255) },
        { "chain of 800 functions", callChain(800) },
        { "chain of 2,000 functions", callChain(2000) },
        { "30 functions, each calling the last twice", doublingChain(30) },
        { "macros expanding to 8^8 terms", objectMacroBomb() },
        { "nested macro calls expanding to 8^8 terms",
            std::string(kPrecision) + "#define F(x) x+x+x+x+x+x+x+x\nuniform float u;\n"
                + "void main() { gl_FragColor = vec4(F(F(F(F(F(F(F(F(u))))))))); }\n" },
        { "uniform bool[4097]",
            std::string(kPrecision)
                + "uniform bool b[4097];\nvoid main() { gl_FragColor = vec4(b[0] ? 1.0 : 0.0); }\n" },
        { "20,000 statements", manyStatements(20000) },
        { "a local float[1000000]",
            std::string(kPrecision)
                + "uniform float u;\nvoid main() { float a[1000000]; a[0] = u; gl_FragColor = vec4(a[0]); "
                  "}\n" },
    };
}

// Peak resident memory of the process, in kB, reset to the current size first when asked.
long peakKilobytes(bool reset)
{
    // Writing "5" to clear_refs resets the kernel's peak (VmHWM) to the current resident size.
    // What is read afterwards is then the peak reached since this point.
    if (reset) {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 is a prefix test. substr(6) leaves something like "  1234 kB", and
        // stol skips the leading blanks and stops at the space before "kB".
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    // Returns 0 when /proc gives no VmHWM line. compileAndLink clamps the resulting negative
    // difference to 0 MB.
    return 0;
}

// The current resident size, read in the same way as peakKilobytes, used as the baseline the peak
// is measured from.
long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

struct Figure {
    std::string name;
    double seconds;
    double megabytes;
    // From the fragment shader's compile status alone. Whether the program linked is not recorded.
    bool compiled;
};

// Shared between BM_HostileShaders, which fills it, and printSummary, which reads it after the
// run. Entry 0 is the plain shader's median and the rest follow cases() in order.
std::vector<Figure>& figures()
{
    static std::vector<Figure> all;
    return all;
}

Figure compileAndLink(WebGLRenderingContext& gl, const Case& c)
{
    // The reset comes before the baseline read and the timer start. The peak rise then covers only
    // this shader's compile and link, not memory from earlier cases.
    peakKilobytes(true);
    const long before = residentKilobytes();
    const auto begin = std::chrono::steady_clock::now();
    auto vertex = gl.createShader(GL_VERTEX_SHADER);
    // The same small vertex shader every time, so differences between figures come from the
    // fragment source.
    gl.shaderSource(vertex.get(), "attribute vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n");
    gl.compileShader(vertex.get());
    auto fragment = gl.createShader(GL_FRAGMENT_SHADER);
    gl.shaderSource(fragment.get(), c.fragment);
    gl.compileShader(fragment.get());
    // Read before linking, so a refused shader still goes through attach and link as a page's
    // would.
    const bool compiled = gl.getShaderParameter(fragment.get(), GL_COMPILE_STATUS) == GL_TRUE;
    auto program = gl.createProgram();
    gl.attachShader(program.get(), vertex.get());
    gl.attachShader(program.get(), fragment.get());
    gl.linkProgram(program.get());
    gl.getProgramParameter(program.get(), GL_LINK_STATUS);
    // Program and shaders are deleted inside the timed span, so cleanup of large objects counts
    // toward the figure.
    gl.deleteProgram(program.get());
    gl.deleteShader(vertex.get());
    gl.deleteShader(fragment.get());
    // finish is inside the timed span, so whatever it waits for is counted in seconds.
    gl.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Clamped at 0: for example, a peak of 100,000 kB over a baseline of 98,976 kB gives 1,024 kB,
    // which is 1.0 MB.
    const double megabytes = double(std::max(0L, peakKilobytes(false) - before)) / 1024.0;
    return { c.name, seconds, megabytes, compiled };
}

void BM_HostileShaders(benchmark::State& state)
{
    // Without GL the benchmark is skipped and figures() stays empty, so printSummary prints
    // nothing.
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    bench::BenchScreen screen { 16 };
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 16, 16));
    const Case plain { "a plain shader",
        std::string(kPrecision) + "uniform vec4 c;\nvoid main() { gl_FragColor = c; }\n" };
    const std::vector<Case> all = cases();
    for (auto _ : state) {
        // Cleared at the start of each iteration, so the summary shows only the last iteration's
        // figures.
        figures().clear();
        // The plain shader's figure is the median of a few, to set against the others.
        std::vector<double> plainSeconds;
        // Five plain runs, of which the median is kept. One slow run cannot skew the plain figure
        // that every ratio divides by.
        for (int i = 0; i < 5; ++i)
            plainSeconds.push_back(compileAndLink(*gl, plain).seconds);
        // The megabytes figure is left at 0 for the plain entry. printSummary starts at index 1
        // and never checks it.
        figures().push_back({ plain.name, bench::median(plainSeconds), 0, true });
        double total = 0;
        for (const Case& c : all) {
            figures().push_back(compileAndLink(*gl, c));
            total += figures().back().seconds;
        }
        // The manual iteration time is the sum over the hostile cases only, leaving out the five
        // plain runs.
        state.SetIterationTime(total);
    }
}
// A single iteration, timed by SetIterationTime and reported in milliseconds.
BENCHMARK(BM_HostileShaders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Shaders that declare as many uniforms of one type as the context's limits allow and one
// more (refused), or the fewest every context takes (compiled), all read in one long sum, as
// pages that probe the limits build them: their sources grow with the limits, and everything
// the context does to a source runs over all of it. Each is compiled and linked with a plain
// shader of the other stage.
struct UniformType {
    const char* name;
    // Vector components one value of the type fills. uniformLimitCases divides 4 by this to count
    // how many values share one uniform vector.
    int componentsPerRow;
    // Uniform vectors one value takes: the number of columns for matrices, and 1 for other types.
    int rows;
    const char* sumType;
    const char* term; // '@' stands for the uniform's name
    const char* toVec4; // '@' stands for the sum
};

// Fifteen types, each with a term that converts a value to sumType. Matrices contribute their
// column 0. toVec4 pads the sum with zeros up to the output vec4.
constexpr UniformType kUniformTypes[] = {
    { "bool", 1, 1, "float", "float(@)", "vec4(@, 0, 0, 0)" },
    { "float", 1, 1, "float", "@", "vec4(@, 0, 0, 0)" },
    { "int", 1, 1, "float", "float(@)", "vec4(@, 0, 0, 0)" },
    { "vec2", 2, 1, "vec2", "@", "vec4(@, 0, 0)" },
    { "ivec2", 2, 1, "vec2", "vec2(@)", "vec4(@, 0, 0)" },
    { "bvec2", 2, 1, "vec2", "vec2(@)", "vec4(@, 0, 0)" },
    { "vec3", 3, 1, "vec3", "@", "vec4(@, 0)" },
    { "ivec3", 3, 1, "vec3", "vec3(@)", "vec4(@, 0)" },
    { "bvec3", 3, 1, "vec3", "vec3(@)", "vec4(@, 0)" },
    { "vec4", 4, 1, "vec4", "@", "@" },
    { "ivec4", 4, 1, "vec4", "vec4(@)", "@" },
    { "bvec4", 4, 1, "vec4", "vec4(@)", "@" },
    { "mat2", 4, 2, "vec2", "vec2(@[0])", "vec4(@, 0, 0)" },
    { "mat3", 3, 3, "vec3", "vec3(@[0])", "vec4(@, 0)" },
    { "mat4", 4, 4, "vec4", "vec4(@[0])", "@" },
};

std::string substitute(std::string pattern, const std::string& value)
{
    // Replaces only the first '@'. Each pattern in kUniformTypes has exactly one, so find never
    // returns npos here.
    pattern.replace(pattern.find('@'), 1, value);
    return pattern;
}

std::string uniformSumShader(bool vertex, const UniformType& type, int count)
{
    std::string declarations;
    std::string sum;
    // Every call from uniformLimitCases passes a count of at least 1, so sum is never empty.
    for (int i = 0; i < count; ++i) {
        const std::string name = "u_uniform" + std::to_string(i);
        declarations += "    uniform " + std::string(type.name) + " " + name + ";\n";
        // Declarations and the sum both grow with count. For mat3 with count 2 the sum is
        // "vec3(u_uniform0[0]) + vec3(u_uniform1[0])".
        sum += (i ? " + \n            " : "") + substitute(type.term, name);
    }
    const std::string code = std::string(type.sumType) + " sum = " + sum + ";\n";
    const std::string result = substitute(type.toVec4, "sum");
    // The vertex form writes v_varying, which is the varying plainFragment reads. The fragment
    // form is paired with plainVertex, which writes it, so the two stages link by that name.
    if (vertex)
        return "attribute vec4 a_position;\nvarying vec4 v_varying;\n" + declarations + "void main()\n{\n    "
            + code + "    v_varying = " + result + ";\n    gl_Position = a_position;\n}\n";
    return "precision mediump float;\n" + declarations + "void main()\n{\n    " + code
        + "    gl_FragColor = " + result + ";\n}\n";
}

struct StageCase {
    bool vertex;
    std::string source;
};

// Reads the stage limits through GLState and is called only after the context is created. The
// result is 2 stages times 15 types times 2 sizes, 60 cases.
std::vector<StageCase> uniformLimitCases()
{
    std::vector<StageCase> out;
    for (const bool vertex : { true, false }) {
        GLint vectors = 0;
        GLState::getIntegerv(
            vertex ? GL_MAX_VERTEX_UNIFORM_VECTORS : GL_MAX_FRAGMENT_UNIFORM_VECTORS, &vectors);
        const int required = vertex ? 127 : 15;
        for (const UniformType& type : kUniformTypes) {
            // How many values of the type fit in the limit. With 16 vectors: float gives 16*4/1 =
            // 64, vec3 gives 16*1/1 = 16, and mat2 gives 16*1/2 = 8. One more than that is
            // declared.
            const int packed = vectors * (4 / type.componentsPerRow) / type.rows;
            out.push_back({ vertex, uniformSumShader(vertex, type, packed + 1) });
            // required / rows rounds down: mat4 with 127 gives 31, and mat3 with 15 gives 5.
            out.push_back({ vertex, uniformSumShader(vertex, type, required / type.rows) });
        }
    }
    return out;
}

struct LimitFigures {
    size_t shaders { 0 };
    size_t bytes { 0 };
    double contextSeconds { 0 };
    double frontEndSeconds { 0 };
};

// Written once per iteration by BM_UniformLimitShaders, replacing the previous figures, and read
// by printLimitSummary after the run.
LimitFigures& limitFigures()
{
    static LimitFigures figures;
    return figures;
}

// glslang's front end alone on a source, as it stands (the parse every shader the context checks
// goes through): the reference the context's whole path is set against.
double frontEndSeconds(const std::string& source, bool vertex)
{
    const auto begin = std::chrono::steady_clock::now();
    // Construction of the TShader is inside the timed span, as well as the parse.
    glslang::TShader shader(vertex ? EShLangVertex : EShLangFragment);
    const char* text = source.c_str();
    const int length = static_cast<int>(source.size());
    shader.setStringsWithLengths(&text, &length, 1);
    // Version 100 with the ES profile is GLSL ES 1.00, WebGL 1's language. Only the time is kept,
    // not whether the parse succeeded.
    shader.parse(GetDefaultResources(), 100, EEsProfile, false, false, EShMsgDefault);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_UniformLimitShaders(benchmark::State& state)
{
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    bench::BenchScreen screen { 16 };
    auto gl = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 16, 16));
    const std::vector<StageCase> all = uniformLimitCases();
    // glslang requires InitializeProcess before any TShader. It is called once here, ahead of the
    // timed loop.
    glslang::InitializeProcess();
    const std::string plainVertex = "attribute vec4 a_position;\nvarying vec4 v_varying;\n"
                                    "void main() { v_varying = a_position; gl_Position = a_position; }\n";
    const std::string plainFragment
        = std::string(kPrecision) + "varying vec4 v_varying;\nvoid main() { gl_FragColor = v_varying; }\n";
    for (auto _ : state) {
        LimitFigures figures;
        for (const StageCase& c : all) {
            figures.bytes += c.source.size();
            ++figures.shaders;
            const auto begin = std::chrono::steady_clock::now();
            auto vertex = gl->createShader(GL_VERTEX_SHADER);
            // The case's source goes to its own stage, and the plain shader fills the other stage.
            gl->shaderSource(vertex.get(), c.vertex ? c.source : plainVertex);
            gl->compileShader(vertex.get());
            auto fragment = gl->createShader(GL_FRAGMENT_SHADER);
            gl->shaderSource(fragment.get(), c.vertex ? plainFragment : c.source);
            gl->compileShader(fragment.get());
            auto program = gl->createProgram();
            gl->attachShader(program.get(), vertex.get());
            gl->attachShader(program.get(), fragment.get());
            gl->linkProgram(program.get());
            gl->getProgramParameter(program.get(), GL_LINK_STATUS);
            gl->deleteProgram(program.get());
            gl->deleteShader(vertex.get());
            gl->deleteShader(fragment.get());
            gl->finish();
            // contextSeconds is read before frontEndSeconds runs, so the two totals never include
            // each other's time.
            figures.contextSeconds
                += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            figures.frontEndSeconds += frontEndSeconds(c.source, c.vertex);
        }
        limitFigures() = figures;
        // The manual iteration time is the context path alone, without the front-end reference.
        state.SetIterationTime(figures.contextSeconds);
    }
}
BENCHMARK(BM_UniformLimitShaders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void printSummary()
{
    if (figures().empty())
        return;
    // Entry 0 is the plain median that every ratio in the table divides by.
    const double plain = figures().front().seconds;
    std::printf("\nHostile shaders, compiled and linked (a plain shader: %.1f ms):\n", plain * 1000);
    bool allMet = true;
    for (size_t i = 1; i < figures().size(); ++i) {
        const Figure& figure = figures()[i];
        // A shader meets the goal only if it is within both the time and the memory limit. One
        // miss makes the last line NOT MET.
        const bool met = figure.seconds <= kMaxSeconds && figure.megabytes <= kMaxMegabytes;
        allMet = allMet && met;
        std::printf("  %-44s %-9s %8.1f ms %7.1f x plain %7.1f MB  %s\n", figure.name.c_str(),
            figure.compiled ? "compiled" : "refused", figure.seconds * 1000, figure.seconds / plain,
            figure.megabytes, met ? "met" : "NOT MET");
    }
    std::printf("  %-58s (goal <= 1 s, <= 256 MB each) %s\n", "every shader", allMet ? "met" : "NOT MET");
}

void printLimitSummary()
{
    const LimitFigures& figures = limitFigures();
    // No shaders recorded means the benchmark was skipped or not run, so nothing is printed.
    if (!figures.shaders)
        return;
    // For example, 120 ms through the context against 400 ms of front end alone gives 0.30, which
    // meets a goal of 0.50.
    const double ratio = figures.contextSeconds / figures.frontEndSeconds;
    std::printf("\nShaders at the uniform limits: %zu shaders, %.1f MB of source\n", figures.shaders,
        double(figures.bytes) / (1 << 20));
    std::printf("  compiled and linked through the context  %8.1f ms\n", figures.contextSeconds * 1000);
    std::printf("  glslang's front end alone on them        %8.1f ms\n", figures.frontEndSeconds * 1000);
    std::printf("  ratio %.2f (goal <= %.2f) %s\n", ratio, kMaxLimitRatio,
        ratio <= kMaxLimitRatio ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    // The lambda prints both summaries. Each returns early when its benchmark left no figures.
    return vesko::bench::runThenSummarise(argc, argv, [] {
        printSummary();
        printLimitSummary();
    });
}
