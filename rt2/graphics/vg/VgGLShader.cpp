// The GL back end's programs. The paint program draws every shader type from one uniform array.
// Software rasterisers run a fragment shader's every branch for every pixel, so the commonest draws
// go through subsets of its source that keep only their own shader types: the colour subset (plain
// and box-gradient colours, vertex colours, the stencil passes' white), the vertex-colour subset
// (merged solid fills and the stencil passes alone) and the text subset (glyphs in a colour); a
// label drawn through the paint program would pay for the gradients, patterns and anti-aliasing
// ramp on each of its pixels. The image program draws only textured quads times an opacity, the
// one thing image runs and the clip layer's composite need; the zero program shades the clears'
// quads, which the blend takes away; the blend program mixes a group's source with its backdrop.
// All share the vertex shader's mapping of canvas pixels to clip space (optionally upside down).

#include <array>
#include <memory>
#include <string>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/VgGLBackend.h"

namespace vesko {

namespace {

// Compiles and links the vector back end's GL programs and keeps them per GL context.
// VgGLPrograms::compile builds the paint program from the shared sources, with optional
// screen-target and edge anti-aliasing defines. It then builds the three subsets from the same
// fragment text, then the image, zero, blend and shadow programs, and last looks up the uniform
// locations; it stops at the first compile or link failure. VgGLBackend::usePrograms either owns
// one set, when it has no context, or shares one of four sets the context keeps, indexed by the
// two flags, compiling a slot's set only when that slot is still empty. deleteObjects releases the
// GL names of a set, finished or not, and zeroes them.
constexpr const char* kHeader = "#version 100\n#define NANOVG_GL2 1\n#define UNIFORMARRAY_SIZE 11\n\n";

constexpr const char* kVertexBody = R"(
uniform vec2 viewSize;
uniform int flipY;
attribute vec2 vertex;
attribute vec2 tcoord;
varying vec2 ftcoord;
#ifndef IMAGE_ONLY
attribute vec4 vcolour;
varying vec2 fpos;
varying vec4 fcolour;
#endif
void main(void) {
    ftcoord = tcoord;
#ifndef IMAGE_ONLY
    fpos = vertex;
    fcolour = vcolour;
#endif
#ifdef SCREEN_TARGET
    float y = 1.0 - 2.0 * vertex.y / viewSize.y;
#else
    float y = 2.0 * vertex.y / viewSize.y - 1.0;
#endif
    if (flipY > 0)
        y = -y;
    gl_Position = vec4(2.0 * vertex.x / viewSize.x - 1.0, y, 0.0, 1.0);
}
)";

// Per the macros, frag rows 0..5 hold two 3x3 matrices (xyz only), rows 6 and 7 two colours, rows
// 8..10 scalars, with texType and shaderType sent as floats and truncated to int. texType 1
// premultiplies the sample and 2 spreads its red channel over all four channels. In a box gradient
// d is 0 at feather/2 inside the rounded edge and 1 at feather/2 outside: extent (10, 5), radius 2
// and feather 2 at the centre give distance -5, then (-5+1)/2 clamps to 0, the inner colour. With
// EDGE_AA, ftcoord.x 0.1 and strokeMult 2 give (1-0.8)*2 = 0.4 coverage.
constexpr const char* kFragmentBody = R"(
uniform vec4 frag[UNIFORMARRAY_SIZE];
uniform sampler2D tex;
uniform sampler2D paintTex;
varying vec2 ftcoord;
varying vec2 fpos;
varying vec4 fcolour;
#define scissorMat mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz)
#define paintMat mat3(frag[3].xyz, frag[4].xyz, frag[5].xyz)
#define innerCol frag[6]
#define outerCol frag[7]
#define scissorExt frag[8].xy
#define scissorScale frag[8].zw
#define extent frag[9].xy
#define radius frag[9].z
#define feather frag[9].w
#define strokeMult frag[10].x
#define strokeThr frag[10].y
#define texType int(frag[10].z)
#define shaderType int(frag[10].w)

float roundedBoxDistance(vec2 pt, vec2 ext, float rad) {
    vec2 ext2 = ext - vec2(rad, rad);
    vec2 d = abs(pt) - ext2;
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;
}

float scissorMask(vec2 p) {
    vec2 sc = abs((scissorMat * vec3(p, 1.0)).xy) - scissorExt;
    sc = vec2(0.5, 0.5) - sc * scissorScale;
    return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);
}

vec4 sampleTexture(sampler2D source, vec2 pt) {
    vec4 color = texture2D(source, pt);
    if (texType == 1) color = vec4(color.xyz * color.w, color.w);
    if (texType == 2) color = vec4(color.x);
    return color;
}

// The texture coordinate of gradient offset t: the centre of the texel that holds it (the
// gradient texture is 1024 texels wide, texel i the colour at i / 1023).
float stopCoord(float t) {
    return (clamp(t, 0.0, 1.0) * 1023.0 + 0.5) / 1024.0;
}

// An image paint (a linear gradient or a pattern) at a canvas point.
vec4 imagePaint(sampler2D source, vec2 p) {
    vec2 pt = (paintMat * vec3(p, 1.0)).xy / extent;
    float inside = 1.0;
    if (radius <= 0.5) {
        pt.x = stopCoord(pt.x);
    } else {
        // A pattern: repeated axes wrap, outside the image on the others is transparent.
        if (mod(feather, 2.0) > 0.5)
            pt.x = fract(pt.x);
        else if (pt.x < 0.0 || pt.x > 1.0)
            inside = 0.0;
        if (feather > 1.5)
            pt.y = fract(pt.y);
        else if (pt.y < 0.0 || pt.y > 1.0)
            inside = 0.0;
    }
    return sampleTexture(source, pt) * innerCol * inside;
}

// A two-circle radial gradient at a canvas point: the largest t whose circle (centre t * extent
// from the first centre, radius mixed from radius to feather) passes through the point, its
// radius not negative.
vec4 radialPaint(sampler2D source, vec2 p) {
    vec2 pd = (paintMat * vec3(p, 1.0)).xy;
    float dr = feather - radius;
    float a = dot(extent, extent) - dr * dr;
    float b = dot(pd, extent) + radius * dr;
    float c = dot(pd, pd) - radius * radius;
    float t = 0.0;
    float found = 0.0;
    if (abs(a) < 1e-6) {
        if (abs(b) > 1e-6) {
            t = c / (2.0 * b);
            found = radius + t * dr >= 0.0 ? 1.0 : 0.0;
        }
    } else {
        float disc = b * b - a * c;
        if (disc >= 0.0) {
            float s = sqrt(disc);
            float high = max((b + s) / a, (b - s) / a);
            float low = min((b + s) / a, (b - s) / a);
            if (radius + high * dr >= 0.0) {
                t = high;
                found = 1.0;
            } else if (radius + low * dr >= 0.0) {
                t = low;
                found = 1.0;
            }
        }
    }
    return sampleTexture(source, vec2(stopCoord(t), 0.5)) * innerCol * found;
}

// A conic gradient at a canvas point: the clockwise turn from the start angle (radius) round the
// paint space's origin, as a fraction of a whole turn.
vec4 conicPaint(sampler2D source, vec2 p) {
    vec2 pd = (paintMat * vec3(p, 1.0)).xy;
    float turn = (atan(pd.y, pd.x) - radius) / 6.283185307179586;
    return sampleTexture(source, vec2(stopCoord(fract(turn)), 0.5)) * innerCol;
}

void main(void) {
    vec4 result;
    float scissor = scissorMask(fpos);
#ifdef TEXT_ONLY
    // Text in a colour: the glyphs come coloured and premultiplied, the paint gives their
    // opacity. Its threshold keeps every pixel, so the ramp of the anti-aliased edges is left out.
    result = texture2D(tex, ftcoord) * innerCol.w * scissor;
#else
#ifdef EDGE_AA
    float strokeAlpha = min(1.0, (1.0 - abs(ftcoord.x * 2.0 - 1.0)) * strokeMult) * min(1.0, ftcoord.y);
    if (strokeAlpha < strokeThr) discard;
#else
    float strokeAlpha = 1.0;
#endif
#ifdef VERTEX_COLOUR_ONLY
    if (shaderType == 2)
        result = vec4(1.0, 1.0, 1.0, 1.0);
    else
        result = fcolour * strokeAlpha * scissor;
#else
    if (shaderType == 0) {
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
        float d = clamp((roundedBoxDistance(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
        result = mix(innerCol, outerCol, d) * strokeAlpha * scissor;
#ifndef COLOUR_ONLY
    } else if (shaderType == 1) {
        result = imagePaint(tex, fpos) * strokeAlpha * scissor;
#endif
    } else if (shaderType == 2) {
        result = vec4(1.0, 1.0, 1.0, 1.0);
#ifndef COLOUR_ONLY
    } else if (shaderType == 4) {
        result = radialPaint(tex, fpos) * strokeAlpha * scissor;
    } else if (shaderType == 6) {
        // Text in a gradient or pattern: the glyphs' coverage of the paint.
        result = imagePaint(paintTex, fpos) * texture2D(tex, ftcoord).w * scissor;
    } else if (shaderType == 7) {
        result = radialPaint(paintTex, fpos) * texture2D(tex, ftcoord).w * scissor;
    } else if (shaderType == 9) {
        result = conicPaint(tex, fpos) * strokeAlpha * scissor;
    } else if (shaderType == 10) {
        result = conicPaint(paintTex, fpos) * texture2D(tex, ftcoord).w * scissor;
    } else if (shaderType == 11) {
        // A colour or box gradient through a coverage mask.
        vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
        float d = clamp((roundedBoxDistance(pt, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
        result = mix(innerCol, outerCol, d) * texture2D(tex, ftcoord).w * scissor;
#endif
    } else if (shaderType == 8) {
        // A solid colour that comes with the vertices.
        result = fcolour * strokeAlpha * scissor;
#ifndef COLOUR_ONLY
    } else {
        // Text.
        result = texture2D(tex, ftcoord) * innerCol.w * scissor;
#endif
    }
#endif
#endif
    gl_FragColor = result;
}
)";

// Writes nothing but zero: the clears' quads, which the blend takes away whatever they shade.
constexpr const char* kZeroFragmentBody = R"(
void main(void) {
    gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);
}
)";

constexpr const char* kImageFragmentBody = R"(
uniform sampler2D tex;
uniform float opacity;
varying vec2 ftcoord;
void main(void) {
    gl_FragColor = texture2D(tex, ftcoord) * opacity;
}
)";

// Mixes a group's source with its backdrop, both premultiplied: a blend mode (1..15) over
// source-over, or with mode 0 the coverage factors Fa = pd.x + pd.y * ab, Fb = pd.z + pd.w * as.
constexpr const char* kBlendFragmentBody = R"(
uniform sampler2D backdrop;
uniform sampler2D source;
uniform float mode;
uniform vec4 porterDuff;
varying vec2 ftcoord;
float lum(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
vec3 clipColor(vec3 c) {
    float l = lum(c);
    float n = min(min(c.r, c.g), c.b);
    float x = max(max(c.r, c.g), c.b);
    if (n < 0.0)
        c = l + (c - l) * l / max(l - n, 1e-5);
    if (x > 1.0)
        c = l + (c - l) * (1.0 - l) / max(x - l, 1e-5);
    return c;
}
vec3 setLum(vec3 c, float l) { return clipColor(c + (l - lum(c))); }
float sat(vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }
vec3 setSat(vec3 c, float s) {
    float n = min(min(c.r, c.g), c.b);
    float x = max(max(c.r, c.g), c.b);
    return x > n ? (c - n) * s / (x - n) : vec3(0.0);
}
float hardLight(float b, float s) {
    return s <= 0.5 ? b * 2.0 * s : b + (2.0 * s - 1.0) - b * (2.0 * s - 1.0);
}
float separable(float b, float s) {
    if (mode < 1.5)
        return hardLight(s, b);
    if (mode < 2.5)
        return min(b, s);
    if (mode < 3.5)
        return max(b, s);
    if (mode < 4.5)
        return b <= 0.0 ? 0.0 : (s >= 1.0 ? 1.0 : min(1.0, b / (1.0 - s)));
    if (mode < 5.5)
        return b >= 1.0 ? 1.0 : (s <= 0.0 ? 0.0 : 1.0 - min(1.0, (1.0 - b) / s));
    if (mode < 6.5)
        return hardLight(b, s);
    if (mode < 7.5) {
        if (s <= 0.5)
            return b - (1.0 - 2.0 * s) * b * (1.0 - b);
        float d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : sqrt(b);
        return b + (2.0 * s - 1.0) * (d - b);
    }
    if (mode < 8.5)
        return abs(b - s);
    return b + s - 2.0 * b * s;
}
void main(void) {
    vec4 cb = texture2D(backdrop, ftcoord);
    vec4 cs = texture2D(source, ftcoord);
    if (mode < 0.5) {
        float fa = porterDuff.x + porterDuff.y * cb.a;
        float fb = porterDuff.z + porterDuff.w * cs.a;
        gl_FragColor = cs * fa + cb * fb;
        return;
    }
    vec3 b = cb.a > 0.0 ? clamp(cb.rgb / cb.a, 0.0, 1.0) : vec3(0.0);
    vec3 s = cs.a > 0.0 ? clamp(cs.rgb / cs.a, 0.0, 1.0) : vec3(0.0);
    vec3 mixed;
    if (mode > 14.5)
        mixed = b + s - b * s;
    else if (mode > 13.5)
        mixed = b * s;
    else if (mode < 9.5)
        mixed = vec3(separable(b.r, s.r), separable(b.g, s.g), separable(b.b, s.b));
    else if (mode < 10.5)
        mixed = setLum(setSat(s, sat(b)), lum(b));
    else if (mode < 11.5)
        mixed = setLum(setSat(b, sat(s)), lum(b));
    else if (mode < 12.5)
        mixed = setLum(s, lum(b));
    else
        mixed = setLum(b, lum(s));
    vec3 color = cs.rgb * (1.0 - cb.a) + cb.rgb * (1.0 - cs.a) + cs.a * cb.a * clamp(mixed, 0.0, 1.0);
    gl_FragColor = vec4(color, cs.a + cb.a - cs.a * cb.a);
}
)";

// One direction of a shadow's blur over the alpha of the shape drawn: the Gaussian as three
// box blurs of `widths` run one after the other, whose combined weight at x is the number of
// ways three offsets, one within each box, add up to x (`shiftN` moves the boxes to start at
// 0). Taps go along stepUV, at most 48 each side (spread out beyond that); the final pass also
// moves the silhouette by `shift`, colours it and puts it onto the backdrop with the coverage
// factors Fs = op.x + op.y * ab, Fb = op.z + op.w * as (source-over: 1, 0, 1, -1).
constexpr const char* kShadowFragmentBody = R"(
uniform sampler2D backdrop;
uniform sampler2D source;
uniform vec2 stepUV;
uniform vec2 shift;
uniform vec3 widths;
uniform float shiftN;
uniform float reach;
uniform vec4 color;
uniform float final;
uniform vec4 sampleBox;
uniform vec4 operation;
varying vec2 ftcoord;
float alphaAt(vec2 uv) {
    if (uv.x < sampleBox.x || uv.y < sampleBox.y || uv.x > sampleBox.z || uv.y > sampleBox.w)
        return 0.0;
    return texture2D(source, uv).a;
}
float pairs(float m) { return m > 1.0 ? m * (m - 1.0) * 0.5 : 0.0; }
float boxes(float x) {
    float n = x + shiftN + 2.0;
    return pairs(n) - pairs(n - widths.x) - pairs(n - widths.y) - pairs(n - widths.z)
        + pairs(n - widths.x - widths.y) + pairs(n - widths.x - widths.z) + pairs(n - widths.y - widths.z)
        - pairs(n - widths.x - widths.y - widths.z);
}
void main(void) {
    vec2 uv = ftcoord - shift;
    float a = 0.0;
    if (reach < 0.5) {
        a = alphaAt(uv);
    } else {
        float spacing = max(1.0, reach / 48.0);
        float total = 0.0;
        for (int i = -48; i <= 48; i++) {
            float x = float(i) * spacing;
            if (abs(x) <= reach) {
                float w = boxes(x);
                a += w * alphaAt(uv + stepUV * x);
                total += w;
            }
        }
        a = total > 0.0 ? a / total : 0.0;
    }
    if (final < 0.5) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, a);
        return;
    }
    vec4 s = color * a;
    vec4 b = texture2D(backdrop, ftcoord);
    gl_FragColor = s * (operation.x + operation.y * b.a) + b * (operation.z + operation.w * s.a);
}
)";

// GL reads the three strings as one text in order, so the header with #version goes first, as GLSL
// requires. On failure the info log is printed under kind ("vert" or "frag") and false is
// returned; the shader object stays created for the caller's deleteObjects.
bool compileShader(GLuint shader, const char* const sources[3], const char* kind)
{
    GLState::shaderSource(shader, 3, sources);
    GLState::compileShader(shader);
    GLint status = GL_FALSE;
    GLState::getShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    std::string log = GLState::getShaderInfoLog(shader);
    logPrint(LOG_ERROR, "Shader %s/%s error:\n%s\n", "shader", kind, log.c_str());
    return false;
}

// Attribute locations are bound before linking because bindings only take effect at link time.
// Each program links with vertex at 0, tcoord at 1 and vcolour at 2, so one vertex layout serves
// whichever program is bound. On a failed link the program log is printed and false returned.
bool linkProgram(GLuint program, GLuint vertexShader, GLuint fragmentShader)
{
    GLState::attachShader(program, vertexShader);
    GLState::attachShader(program, fragmentShader);
    GLState::bindAttribLocation(program, 0, "vertex");
    GLState::bindAttribLocation(program, 1, "tcoord");
    GLState::bindAttribLocation(program, 2, "vcolour");
    GLState::linkProgram(program);
    GLint status = GL_FALSE;
    GLState::getProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    std::string log = GLState::getProgramInfoLog(program);
    logPrint(LOG_ERROR, "Program %s error:\n%s\n", "shader", log.c_str());
    return false;
}

// The sets a context keeps, one per variant of the back end.
class KeptPrograms final : public GLContextKeptObject {
public:
    // Deletes the GL names of each set that was compiled; slots never filled are null and are
    // skipped.
    ~KeptPrograms() override
    {
        for (auto& set : sets) {
            if (set)
                set->deleteObjects();
        }
    }

    // Screen target adds 2 and edge anti-aliasing 1, so the four combinations land on slots 0..3;
    // a screen target without anti-aliasing is slot 2.
    static size_t variant(bool screenTarget, bool edgeAntiAlias)
    {
        return (screenTarget ? 2 : 0) + (edgeAntiAlias ? 1 : 0);
    }

    // Filled by usePrograms; a slot holds a set only after that set compiled completely.
    std::array<std::unique_ptr<VgGLPrograms>, 4> sets;
};

// The address the context keeps the sets under.
const char kKeptProgramsKey = 0;

} // namespace

// Builds one subset: a fragment shader from the header, the subset's defines and the paint body,
// linked to the paint program's vertex shader, which the subset uses but does not delete. Only
// four uniforms are looked up, since no subset samples paintTex.
bool VgGLPaintSubset::compile(GLuint paintVertexShader, const std::string& defines, const std::string& body)
{
    const char* sources[3] = { kHeader, defines.c_str(), body.c_str() };
    // The names are stored before compiling so that deleteObjects can free them when compiling or
    // linking fails.
    program = GLState::createProgram();
    fragmentShader = GLState::createShader(GL_FRAGMENT_SHADER);
    if (!compileShader(fragmentShader, sources, "frag")
        || !linkProgram(program, paintVertexShader, fragmentShader))
        return false;
    locViewSize = GLState::getUniformLocation(program, "viewSize");
    locFlipY = GLState::getUniformLocation(program, "flipY");
    locFrag = GLState::getUniformLocation(program, "frag");
    locTex = GLState::getUniformLocation(program, "tex");
    return true;
}

// The paint program is built first because its vertex shader is linked into the subsets. On
// failure, whatever was created so far is already stored in the members for deleteObjects.
bool VgGLPrograms::compile(bool screenTarget, bool edgeAntiAlias)
{
    // The precision query, not the extension list, tells whether fragments can use highp.
    GLint range[2] = { 0, 0 };
    GLint precision = 0;
    platform::glApi.getShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
    // Zero bits of precision means fragments lack highp, and then every fragment shader of the set
    // declares mediump.
    highPrecision = precision > 0;

    // SCREEN_TARGET goes only into vertex shaders, where it chooses the direction of y.
    std::string vertexHeader = std::string(kHeader) + (screenTarget ? "#define SCREEN_TARGET 1\n" : "");
    // GLSL ES fragment shaders have no default float precision, so each fragment body starts with
    // this line, placed after the header and defines.
    const char* fragmentPrecision = highPrecision ? "precision highp float;\n" : "precision mediump float;\n";
    std::string fragmentBody = std::string(fragmentPrecision) + kFragmentBody;
    const char* aa = edgeAntiAlias ? "#define EDGE_AA 1\n" : "";
    // The vertex shader gets EDGE_AA too, though only the fragment body tests it.
    const char* vertexSources[3] = { vertexHeader.c_str(), aa, kVertexBody };
    const char* fragmentSources[3] = { kHeader, aa, fragmentBody.c_str() };

    program = GLState::createProgram();
    vertexShader = GLState::createShader(GL_VERTEX_SHADER);
    fragmentShader = GLState::createShader(GL_FRAGMENT_SHADER);
    if (!compileShader(vertexShader, vertexSources, "vert")
        || !compileShader(fragmentShader, fragmentSources, "frag")
        || !linkProgram(program, vertexShader, fragmentShader))
        return false;

    // The subsets are the paint program's source with some shader types left out: the types
    // they keep compute the same expressions, so a draw gives the same bytes through either.
    const std::string aaDefine = aa;
    // The text subset gets no EDGE_AA: its branch never computes the stroke ramp, so the define
    // would change nothing.
    if (!colour.compile(vertexShader, aaDefine + "#define COLOUR_ONLY 1\n", fragmentBody)
        || !vertexColour.compile(vertexShader, aaDefine + "#define VERTEX_COLOUR_ONLY 1\n", fragmentBody)
        || !text.compile(vertexShader, "#define TEXT_ONLY 1\n", fragmentBody))
        return false;

    // The image program computes in the paint program's precision, so that an image draws the
    // same bytes through either.
    std::string imageFragmentBody = std::string(fragmentPrecision) + kImageFragmentBody;
    // These sources also build the blend program's vertex shader, so image, zero, blend and shadow
    // programs all take the vertex shader without vcolour.
    const char* imageVertexSources[3] = { vertexHeader.c_str(), "#define IMAGE_ONLY 1\n", kVertexBody };
    // The empty middle string keeps the three-part layout that compileShader takes.
    const char* imageFragmentSources[3] = { kHeader, "", imageFragmentBody.c_str() };
    imageProgram = GLState::createProgram();
    imageVertexShader = GLState::createShader(GL_VERTEX_SHADER);
    imageFragmentShader = GLState::createShader(GL_FRAGMENT_SHADER);
    if (!compileShader(imageVertexShader, imageVertexSources, "vert")
        || !compileShader(imageFragmentShader, imageFragmentSources, "frag")
        || !linkProgram(imageProgram, imageVertexShader, imageFragmentShader))
        return false;

    // The zero program has no vertex shader of its own and links to the image one, which
    // deleteObjects deletes once.
    std::string zeroFragmentBody = std::string(fragmentPrecision) + kZeroFragmentBody;
    const char* zeroFragmentSources[3] = { kHeader, "", zeroFragmentBody.c_str() };
    zeroProgram = GLState::createProgram();
    zeroFragmentShader = GLState::createShader(GL_FRAGMENT_SHADER);
    if (!compileShader(zeroFragmentShader, zeroFragmentSources, "frag")
        || !linkProgram(zeroProgram, imageVertexShader, zeroFragmentShader))
        return false;

    // mode arrives as a float and is compared at n + 0.5, so a whole number n picks its branch
    // even after rounding. With mode 0 and porterDuff (1, 0, 1, -1), a source of alpha 0.5 over an
    // opaque backdrop gets fa 1 and fb 0.5, source-over.
    std::string blendFragmentBody = std::string(fragmentPrecision) + kBlendFragmentBody;
    const char* blendFragmentSources[3] = { kHeader, "", blendFragmentBody.c_str() };
    blendProgram = GLState::createProgram();
    blendVertexShader = GLState::createShader(GL_VERTEX_SHADER);
    blendFragmentShader = GLState::createShader(GL_FRAGMENT_SHADER);
    // The blend program compiles its own vertex shader from the image program's sources instead of
    // reusing imageVertexShader.
    if (!compileShader(blendVertexShader, imageVertexSources, "vert")
        || !compileShader(blendFragmentShader, blendFragmentSources, "frag")
        || !linkProgram(blendProgram, blendVertexShader, blendFragmentShader))
        return false;

    // The shadow program shares the blend program's vertex shader.
    std::string shadowFragmentBody = std::string(fragmentPrecision) + kShadowFragmentBody;
    // Tap spacing is max(1, reach / 48), so at most 97 taps run: reach 30 gives spacing 1 and taps
    // from -30 to 30, and reach 120 gives spacing 2.5 and taps at every 2.5 out to ±120. reach
    // below 0.5 takes the single texel at uv.
    const char* shadowFragmentSources[3] = { kHeader, "", shadowFragmentBody.c_str() };
    shadowProgram = GLState::createProgram();
    shadowFragmentShader = GLState::createShader(GL_FRAGMENT_SHADER);
    if (!compileShader(shadowFragmentShader, shadowFragmentSources, "frag")
        || !linkProgram(shadowProgram, blendVertexShader, shadowFragmentShader))
        return false;

    // Locations are read from the linked programs; a uniform the compiler dropped as unused yields
    // -1.
    locViewSize = GLState::getUniformLocation(program, "viewSize");
    locTex = GLState::getUniformLocation(program, "tex");
    locPaintTex = GLState::getUniformLocation(program, "paintTex");
    locFlipY = GLState::getUniformLocation(program, "flipY");
    locFrag = GLState::getUniformLocation(program, "frag");
    locImageViewSize = GLState::getUniformLocation(imageProgram, "viewSize");
    locImageTex = GLState::getUniformLocation(imageProgram, "tex");
    locImageFlipY = GLState::getUniformLocation(imageProgram, "flipY");
    locImageOpacity = GLState::getUniformLocation(imageProgram, "opacity");
    locZeroViewSize = GLState::getUniformLocation(zeroProgram, "viewSize");
    locZeroFlipY = GLState::getUniformLocation(zeroProgram, "flipY");
    locBlendViewSize = GLState::getUniformLocation(blendProgram, "viewSize");
    locBlendBackdrop = GLState::getUniformLocation(blendProgram, "backdrop");
    locBlendSource = GLState::getUniformLocation(blendProgram, "source");
    locBlendFlipY = GLState::getUniformLocation(blendProgram, "flipY");
    locBlendMode = GLState::getUniformLocation(blendProgram, "mode");
    locBlendPorterDuff = GLState::getUniformLocation(blendProgram, "porterDuff");
    locShadowViewSize = GLState::getUniformLocation(shadowProgram, "viewSize");
    locShadowBackdrop = GLState::getUniformLocation(shadowProgram, "backdrop");
    locShadowSource = GLState::getUniformLocation(shadowProgram, "source");
    locShadowFlipY = GLState::getUniformLocation(shadowProgram, "flipY");
    locShadowStep = GLState::getUniformLocation(shadowProgram, "stepUV");
    locShadowShift = GLState::getUniformLocation(shadowProgram, "shift");
    locShadowWidths = GLState::getUniformLocation(shadowProgram, "widths");
    locShadowShiftN = GLState::getUniformLocation(shadowProgram, "shiftN");
    locShadowReach = GLState::getUniformLocation(shadowProgram, "reach");
    locShadowColor = GLState::getUniformLocation(shadowProgram, "color");
    locShadowFinal = GLState::getUniformLocation(shadowProgram, "final");
    locShadowSampleBox = GLState::getUniformLocation(shadowProgram, "sampleBox");
    locShadowOperation = GLState::getUniformLocation(shadowProgram, "operation");
    return true;
}

// Programs are deleted first, then shaders. Shaders shared between programs are listed once, so
// each is deleted once. Every name is zeroed, and zero names are skipped, so a second call deletes
// nothing.
void VgGLPrograms::deleteObjects()
{
    for (GLuint* name : { &program, &colour.program, &vertexColour.program, &text.program, &imageProgram,
             &zeroProgram, &blendProgram, &shadowProgram }) {
        if (*name)
            GLState::deleteProgram(*name);
        *name = 0;
    }
    for (GLuint* name : { &vertexShader, &fragmentShader, &colour.fragmentShader,
             &vertexColour.fragmentShader, &text.fragmentShader, &imageVertexShader, &imageFragmentShader,
             &zeroFragmentShader, &blendVertexShader, &blendFragmentShader, &shadowFragmentShader }) {
        if (*name)
            GLState::deleteShader(*name);
        *name = 0;
    }
}

// Points m_programs at a compiled set for this back end's variant, returning false when that set
// could not be compiled.
bool VgGLBackend::usePrograms()
{
    // m_flags is tested as a bit mask.
    const bool edgeAntiAlias = m_flags & EdgeAntiAlias;
    // Without a context nothing can be shared, so the back end owns a set; it is kept in
    // m_ownPrograms and m_programs even when compile fails, and compile's result is returned as
    // is.
    if (!m_glContext) {
        m_ownPrograms = std::make_unique<VgGLPrograms>();
        m_programs = m_ownPrograms.get();
        return m_ownPrograms->compile(m_screenTarget, edgeAntiAlias);
    }
    // The context keeps one KeptPrograms under the address of kKeptProgramsKey, whose value is
    // never read. The first back end on a context creates the object and the later ones find it.
    auto* kept = static_cast<KeptPrograms*>(m_glContext->keptObject(&kKeptProgramsKey));
    if (!kept)
        kept = static_cast<KeptPrograms*>(
            m_glContext->keep(&kKeptProgramsKey, std::make_unique<KeptPrograms>()));
    // A reference into the slot, so assigning set below fills the context's array itself.
    std::unique_ptr<VgGLPrograms>& set = kept->sets[KeptPrograms::variant(m_screenTarget, edgeAntiAlias)];
    if (!set) {
        auto made = std::make_unique<VgGLPrograms>();
        if (!made->compile(m_screenTarget, edgeAntiAlias)) {
            // Not kept: the next back end tries again (and logs again).
            made->deleteObjects();
            return false;
        }
        // Only a fully compiled set is stored, so a non-null slot is always complete and is never
        // compiled again.
        set = std::move(made);
    }
    // m_programs borrows the set; the context's KeptPrograms owns it and deletes its names.
    m_programs = set.get();
    return true;
}

} // namespace vesko
