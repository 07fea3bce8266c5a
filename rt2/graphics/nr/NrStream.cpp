/*
 * Decodes the nr command stream, a buffer of 32-bit words whose word 1 gives the used length, and
 * applies each command to display nodes, bitmap-data records and filters. runStream copies the
 * used words, then for each command finds its table row through an id-indexed lookup. It measures
 * the command's length with commandLength from the row's word rule and, only when the whole
 * command lies inside the copy, hands its position to Interpreter::apply. The interpreter reads
 * fields relative to the command's start (word 0 the id, word 1 the target id) and looks the
 * target up through NativeRender; a missing target or one of the wrong kind is ignored. Filter and
 * bitmap-data commands name records in NativeRender's and the display list's tables, not nodes.
 */
#include "rt2/graphics/nr/NrStream.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "rt2/core/Log.h"
#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrCommandTable.h"

namespace vesko::nr {

namespace {

// Ids from 0 up to this value have a slot in the lookup table; commandInfo treats any id outside
// that range as unknown.
constexpr int32_t kLargestId = 904;

// Command id -> row of the table (+1; 0 for ids that are no command): one index per command.
const std::array<uint8_t, kLargestId + 1>& commandRows()
{
    // Built once, on the first call; a function-local static is initialised once even under
    // concurrent first calls.
    static const auto rows = [] {
        std::array<uint8_t, kLargestId + 1> table {};
        // Rows are stored as index + 1 in a byte so that 0 can mean no command, and fewer than 255
        // rows keeps the largest stored value within uint8_t.
        static_assert(std::size(kNrCommands) < 255);
        for (size_t i = 0; i < std::size(kNrCommands); ++i)
            table[static_cast<size_t>(kNrCommands[i].id)] = static_cast<uint8_t>(i + 1);
        return table;
    }();
    return rows;
}

const NrCommandInfo* commandInfo(int32_t id)
{
    if (id < 0 || id > kLargestId)
        return nullptr;
    uint8_t row = commandRows()[static_cast<size_t>(id)];
    // Subtracting 1 undoes the +1 that commandRows stored.
    return row ? &kNrCommands[row - 1] : nullptr;
}

// A read-only view over the copied words, where end is the used word count. The word readers trust
// their callers to stay below it; text checks against it itself.
class Stream {
public:
    Stream(const int32_t* words, size_t end)
        : m_words(words)
        , m_end(end)
    {
    }

    size_t end() const { return m_end; }
    int32_t word(size_t at) const { return m_words[at]; }
    float real(size_t at) const
    {
        float value;
        // memcpy reads the word's bits as a float without breaking aliasing rules.
        std::memcpy(&value, m_words + at, sizeof value);
        return value;
    }
    const int32_t* words(size_t at) const { return m_words + at; }

    // Doubles start at an even word of the buffer: an odd start is preceded by one padding word.
    static size_t alignDouble(size_t at) { return at + (at & 1); }
    // Copies count doubles, two words each, from word at; memcpy means the words need no double
    // alignment in memory.
    void doubles(size_t at, size_t count, std::vector<double>& out) const
    {
        out.resize(count);
        if (count)
            std::memcpy(out.data(), m_words + at, count * sizeof(double));
    }

    // The text at word `at` (up to its zero byte, which must lie before the end), and the words
    // it takes; 0 words when it has no zero byte in the used part.
    size_t text(size_t at, std::string_view& out) const
    {
        if (at >= m_end)
            return 0;
        const char* bytes = reinterpret_cast<const char*>(m_words + at);
        const size_t room = (m_end - at) * sizeof(int32_t);
        const void* zero = std::memchr(bytes, 0, room);
        if (!zero)
            return 0;
        size_t length = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
        out = std::string_view(bytes, length);
        // Example: "abc" and its zero fit one word, 3 / 4 + 1 = 1. "abcd" puts the zero in the
        // next word, so 4 / 4 + 1 = 2 words. The search never looks past m_end.
        return length / 4 + 1;
    }

private:
    const int32_t* m_words;
    size_t m_end;
};

// The words of the command at `at`, the id included; -1 when its counts are negative or its
// lengths cannot be read within the used part. Computed in 64 bits: counts are any int32.
int64_t commandLength(const Stream& s, size_t at, const NrCommandInfo& info)
{
    // room is the number of words from at to the end; a count whose offset lies outside it reads
    // as -1, and every counting rule turns that into -1 for the whole command.
    const int64_t room = static_cast<int64_t>(s.end() - at);
    auto count = [&](size_t offset) -> int64_t {
        if (room <= static_cast<int64_t>(offset))
            return -1;
        // The count is read as int32 and widened: a negative count stays negative and is rejected
        // below, and the largest one cannot overflow the 64-bit sums.
        return s.word(at + offset);
    };
    switch (info.rule) {
    case NrWordRule::Fixed:
        return info.words;
    case NrWordRule::CountPlus: {
        int64_t n = count(2);
        return n < 0 ? -1 : n + info.words;
    }
    case NrWordRule::Gradient: {
        int64_t n = count(3);
        // Ten fixed words, then a float ratio and a colour word for each stop, as applyGraphics
        // reads them from word 10 on: 3 stops give 16 words.
        return n < 0 ? -1 : 2 * n + 10;
    }
    case NrWordRule::Source: {
        if (room < 3)
            return -1;
        // A source kind of -1 carries no source id, so the command ends after word 2; any other
        // kind has its id in word 3.
        return s.word(at + 2) == -1 ? 3 : 4;
    }
    case NrWordRule::Quads: {
        int64_t q = count(3);
        // Four header words, then ten floats per quad from word 4: 2 quads take 24 words.
        return q < 0 ? -1 : 4 + 10 * q;
    }
    case NrWordRule::Uniform: {
        int64_t n = count(3);
        if (n < 0)
            return -1;
        // The doubles start at the first even word from at + 4. For at = 7 they start at word 12,
        // so the length is 5 + 2n; for at = 6 it is 4 + 2n.
        return static_cast<int64_t>(Stream::alignDouble(at + 4) - at) + 2 * n;
    }
    case NrWordRule::Uniforms: {
        int64_t n = count(2);
        if (n < 0)
            return -1;
        // Same as the single-uniform rule, with the doubles after three header words.
        return static_cast<int64_t>(Stream::alignDouble(at + 3) - at) + 2 * n;
    }
    case NrWordRule::Texts: {
        // Three zero-terminated texts from word 3, each starting on a fresh word; a text whose
        // zero is not inside the used part makes the command unreadable.
        size_t position = at + 3;
        for (int i = 0; i < 3; ++i) {
            std::string_view text;
            size_t words = s.text(position, text);
            if (words == 0)
                return -1;
            position += words;
        }
        return static_cast<int64_t>(position - at);
    }
    }
    // A rule that the switch does not name gives -1, which runStream rejects.
    return -1;
}

// The cast happens only after the render type matches, so an id of the wrong kind yields null
// instead of a mistyped pointer.
template <typename T> T* nodeOf(int32_t id, RenderType type)
{
    DisplayNode* node = NativeRender::node(id);
    return node && node->renderType() == type ? static_cast<T*>(node) : nullptr;
}

ContainerNode* containerOf(int32_t id)
{
    DisplayNode* node = NativeRender::node(id);
    return node ? node->asContainer() : nullptr;
}

// The graphics that the graphics commands change: a graphics node's own, or a container's.
GraphicsNode* graphicsTargetOf(DisplayNode* node)
{
    if (!node)
        return nullptr;
    if (node->renderType() == RenderType::Graphics)
        return static_cast<GraphicsNode*>(node);
    // A graphics container carries its own graphics object, and commands that name the container
    // draw into it.
    if (node->renderType() == RenderType::GraphicsContainer)
        return &static_cast<GraphicsContainerNode*>(node)->graphics();
    return nullptr;
}

// Bitmap, mesh and particle nodes keep a texture frame; every other type gets null, so
// SetValuesToNativeBitmapData is ignored for them.
TextureFrame* textureFrameOf(DisplayNode* node)
{
    if (!node)
        return nullptr;
    switch (node->renderType()) {
    case RenderType::Bitmap:
        return &static_cast<BitmapNode*>(node)->textureFrame();
    case RenderType::Mesh:
        return &static_cast<MeshNode*>(node)->textureFrame();
    case RenderType::Particle:
        return &static_cast<ParticleEmitterNode*>(node)->textureFrame();
    default:
        return nullptr;
    }
}

// Holds the current command's start in m_at, and the i, f, flag, rect and floats readers index
// from it, so apply sets m_at before any of them runs.
class Interpreter {
public:
    Interpreter(const Stream& stream, DisplayList* list)
        : s(stream)
        , m_list(list)
    {
    }

    void apply(int32_t command, size_t at, size_t length);

private:
    int32_t i(size_t k) const { return s.word(m_at + k); }
    float f(size_t k) const { return s.real(m_at + k); }
    // Only 1 counts as true; 2, 0 or -1 all read as false.
    bool flag(size_t k) const { return i(k) == 1; }
    Rect rect(size_t k) const { return { f(k), f(k + 1), f(k + 2), f(k + 3) }; }
    // The count n comes from the command's own words; the copy starts at word k of the current
    // command.
    std::vector<float> floats(size_t k, size_t n) const
    {
        std::vector<float> values(n);
        if (n)
            std::memcpy(values.data(), s.words(m_at + k), n * sizeof(float));
        return values;
    }

    void applyMesh(int32_t command);
    void applyGraphics(int32_t command, GraphicsNode& graphics);
    void applyParticle(int32_t command, DisplayNode* node);
    void applyFilter(int32_t command);

    const Stream& s;
    DisplayList* m_list;
    size_t m_at { 0 };
    size_t m_length { 0 };
    // Kept across filter commands so its storage is reused.
    std::vector<double> m_doubles;
};

void Interpreter::apply(int32_t command, size_t at, size_t length)
{
    m_at = at;
    m_length = length;
    // Word 1 is read for every command, and runStream accepts only lengths of 2 or more, so it
    // lies inside the stream. For bitmap-data and filter commands it is a record id, and node is
    // not used.
    const int32_t target = i(1);
    DisplayNode* node = NativeRender::node(target);

    switch (static_cast<NrCommand>(command)) {
    case NrCommand::RemoveChild:
        // With an unknown child, the parent is still marked for redraw.
        if (ContainerNode* parent = containerOf(target)) {
            if (DisplayNode* child = NativeRender::node(i(2)))
                parent->removeChild(child);
            else
                parent->invalidate(true);
        }
        break;
    case NrCommand::AddChildAt:
        if (ContainerNode* parent = containerOf(target)) {
            // An unknown child is ignored; word 3 is the index it goes to.
            if (DisplayNode* child = NativeRender::node(i(2)))
                parent->addChildAt(child, i(3));
        }
        break;
    case NrCommand::SwapChild:
        if (ContainerNode* parent = containerOf(target))
            parent->swapChildren(i(2), i(3));
        break;
    case NrCommand::SetChildrenSortMode:
        if (ContainerNode* parent = containerOf(target))
            parent->setChildrenSortMode(i(2));
        break;
    case NrCommand::SetX:
        if (node)
            node->setX(f(2));
        break;
    case NrCommand::SetY:
        if (node)
            node->setY(f(2));
        break;
    case NrCommand::SetRotation:
        if (node)
            node->setRotation(f(2));
        break;
    case NrCommand::SetScaleX:
        if (node)
            node->setScaleX(f(2));
        break;
    case NrCommand::SetScaleY:
        if (node)
            node->setScaleY(f(2));
        break;
    case NrCommand::SetSkewX:
        if (node)
            node->setSkewX(f(2));
        break;
    case NrCommand::SetSkewY:
        if (node)
            node->setSkewY(f(2));
        break;
    case NrCommand::SetAlpha:
        if (node)
            node->setAlpha(f(2));
        break;
    case NrCommand::SetWidth:
        if (node)
            node->setWidth(f(2));
        break;
    case NrCommand::SetHeight:
        if (node)
            node->setHeight(f(2));
        break;
    case NrCommand::SetAnchorOffsetX:
        if (node)
            node->setAnchorOffsetX(f(2));
        break;
    case NrCommand::SetAnchorOffsetY:
        if (node)
            node->setAnchorOffsetY(f(2));
        break;
    case NrCommand::SetVisible:
        if (node)
            node->setVisible(flag(2));
        break;
    case NrCommand::SetScale9Grid:
        if (auto* bitmap = nodeOf<BitmapNode>(target, RenderType::Bitmap))
            bitmap->setScale9Grid(rect(2));
        break;
    case NrCommand::SetMatrix:
        if (node)
            node->setMatrix(f(2), f(3), f(4), f(5), f(6), f(7));
        break;
    case NrCommand::SetBlendMode:
        if (node)
            node->setBlendMode(i(2));
        break;
    case NrCommand::SetMaskRect:
        if (node)
            node->setMaskRect(rect(2));
        break;
    case NrCommand::SetScrollRect:
        if (node)
            node->setScrollRect(rect(2));
        break;
    case NrCommand::SetMask:
        if (node) {
            const int32_t maskId = i(2);
            // -1 clears the mask. An id with no node keeps the current mask, and the node is
            // marked in either case.
            if (maskId == -1)
                node->setMask(nullptr);
            else if (DisplayNode* mask = NativeRender::node(maskId))
                node->setMask(mask);
            node->invalidate(true);
        }
        break;
    case NrCommand::SetFilters:
        if (node) {
            const size_t n = static_cast<size_t>(i(2));
            std::vector<int> ids(n);
            for (size_t k = 0; k < n; ++k) {
                int32_t id = i(3 + k);
                // n ids follow from word 3; unknown filter ids become 0, so each id keeps its
                // position in the list.
                ids[k] = NativeRender::filter(id) ? id : 0;
            }
            node->setFilters(std::move(ids));
            node->invalidate(true);
        }
        break;
    case NrCommand::SetCacheAsBitmap:
        if (node)
            node->setCacheAsBitmap(flag(2));
        break;
    case NrCommand::SetIsTyping:
        if (auto* text = nodeOf<TextNode>(target, RenderType::Text)) {
            text->invalidate(true);
            text->setTyping(flag(2));
        }
        break;
    case NrCommand::DeleteNode:
        NativeRender::deleteNode(target);
        break;
    case NrCommand::SetMeshVertices:
    case NrCommand::SetMeshUvs:
    case NrCommand::SetMeshIndices:
        applyMesh(command);
        break;
    case NrCommand::DisposeTextData:
        if (auto* text = nodeOf<TextNode>(target, RenderType::Text))
            text->disposeTextData();
        break;
    case NrCommand::SetBitmapFillMode:
        if (auto* bitmap = nodeOf<BitmapNode>(target, RenderType::Bitmap)) {
            bitmap->setFillMode(i(2));
            bitmap->invalidate(false);
        }
        break;
    case NrCommand::SetTextProperty:
        if (auto* text = nodeOf<TextNode>(target, RenderType::Text)) {
            text->invalidate(true);
            // Word 2 is the count of data words, word 3 the property, and its data starts at word
            // 4.
            text->setProperty(i(3), s.words(m_at + 4), static_cast<size_t>(i(2)));
        }
        break;
    case NrCommand::DisposeGraphicData:
    case NrCommand::SetBeginFill:
    case NrCommand::SetBeginGradientFill:
    case NrCommand::SetEndFill:
    case NrCommand::SetLineStyle:
    case NrCommand::SetDrawRect:
    case NrCommand::SetDrawRoundRect:
    case NrCommand::SetDrawCircle:
    case NrCommand::SetDrawEllipse:
    case NrCommand::SetMoveTo:
    case NrCommand::SetLineTo:
    case NrCommand::SetCurveTo:
    case NrCommand::SetCubicCurveTo:
    case NrCommand::SetDrawArc:
    case NrCommand::SetGraphicsClear:
        if (GraphicsNode* graphics = graphicsTargetOf(node))
            applyGraphics(command, *graphics);
        break;
    case NrCommand::SetSourceToNativeBitmapData:
        // The target here is a bitmap-data id in the display list's table, not a node id.
        if (BitmapDataRecord* record = m_list ? m_list->bitmapData(target) : nullptr) {
            const int32_t kind = i(2);
            // Kind -1 clears the source. Kind 3 only links another bitmap data, which the
            // renderer's compressed path reads as a mask, and keeps the source as it was. Any
            // other kind becomes the source kind, with its id from word 3.
            if (kind == -1) {
                record->sourceKind = BitmapDataRecord::SourceNone;
                record->sourceId = -1;
            } else if (kind == 3) {
                record->linkedBitmapDataId = i(3);
            } else {
                record->sourceKind = kind;
                record->sourceId = i(3);
            }
        }
        break;
    case NrCommand::SetValuesToNativeBitmapData:
        // Ten floats from words 2 to 11 and an int from word 12 replace the whole frame.
        if (TextureFrame* frame = textureFrameOf(node)) {
            *frame = { f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), f(11), i(12) };
        }
        break;
    case NrCommand::SetTexture:
        if (auto* bitmap = nodeOf<BitmapNode>(target, RenderType::Bitmap))
            bitmap->setBitmapData(i(2));
        break;
    case NrCommand::SetBitmapDataToMesh:
        if (auto* mesh = nodeOf<MeshNode>(target, RenderType::Mesh))
            mesh->setBitmapData(i(2));
        break;
    case NrCommand::SetBitmapDataToParticle:
        if (auto* particle = nodeOf<ParticleEmitterNode>(target, RenderType::Particle))
            particle->setBitmapData(i(2));
        break;
    case NrCommand::SetDataToBitmapNode:
        if (auto* batch = nodeOf<QuadBatchNode>(target, RenderType::QuadBatch)) {
            // Word 3 gives the quad count, and 10 floats per quad follow from word 4; word 2 goes
            // to setQuads unchanged.
            const size_t quads = static_cast<size_t>(i(3));
            std::vector<float> values = floats(4, quads * 10);
            batch->setQuads(i(2), values.data(), quads);
        }
        break;
    case NrCommand::DisposeNativeBitmapData:
        if (m_list)
            m_list->deleteBitmapData(target);
        break;
    case NrCommand::DeleteFilter:
    case NrCommand::SetFilterPadding:
    case NrCommand::SetFilterUniform:
    case NrCommand::SetFilterSources:
    case NrCommand::SetFilterUniforms:
        applyFilter(command);
        break;
    case NrCommand::SetZIndex:
        if (node)
            node->setZIndex(f(2));
        break;
    case NrCommand::SortChildren:
        if (ContainerNode* parent = containerOf(target))
            parent->sortChildren();
        break;
    case NrCommand::SetSortableChildren:
        if (node)
            node->setSortableChildren(flag(2));
        break;
    case NrCommand::SetTint:
        if (node)
            node->setTint(i(2));
        break;
    case NrCommand::SetSmoothing:
        // Tried as a bitmap first, then as a quad batch; other node types are ignored.
        if (auto* bitmap = nodeOf<BitmapNode>(target, RenderType::Bitmap)) {
            bitmap->setSmoothing(flag(2));
            bitmap->invalidate(false);
        } else if (auto* batch = nodeOf<QuadBatchNode>(target, RenderType::QuadBatch)) {
            batch->setSmoothing(flag(2));
            batch->invalidate(false);
        }
        break;
    case NrCommand::SetParticleConfig:
    case NrCommand::SetStartToParticle:
    case NrCommand::SetStopToParticle:
        applyParticle(command, node);
        break;
    }
}

void Interpreter::applyGraphics(int32_t command, GraphicsNode& g)
{
    switch (static_cast<NrCommand>(command)) {
    // Dispose, fills and line style return without the marking at the end; shape and clear
    // commands break and reach it.
    case NrCommand::DisposeGraphicData:
        g.dispose();
        return;
    case NrCommand::SetBeginFill:
        g.beginFill(i(2), f(3));
        return;
    case NrCommand::SetBeginGradientFill: {
        // Word 2 is the gradient type passed on, word 3 the stop count and words 4 to 9 the
        // matrix; each stop is a ratio float followed by a colour word.
        const float matrix[6] = { f(4), f(5), f(6), f(7), f(8), f(9) };
        std::vector<GradientFillPath::Stop> stops(static_cast<size_t>(i(3)));
        for (size_t k = 0; k < stops.size(); ++k)
            stops[k] = { f(10 + 2 * k), static_cast<uint32_t>(i(11 + 2 * k)) };
        g.beginGradientFill(i(2), matrix, stops);
        return;
    }
    case NrCommand::SetEndFill:
        g.endFill();
        return;
    case NrCommand::SetLineStyle:
        g.lineStyle(i(2), i(3), f(4));
        return;
    case NrCommand::SetDrawRect:
        g.drawRect(f(2), f(3), f(4), f(5));
        break;
    case NrCommand::SetDrawRoundRect:
        g.drawRoundRect(f(2), f(3), f(4), f(5), f(6), f(7));
        break;
    case NrCommand::SetDrawCircle:
        g.drawCircle(f(2), f(3), f(4));
        break;
    case NrCommand::SetDrawEllipse:
        g.drawEllipse(f(2), f(3), f(4), f(5));
        break;
    case NrCommand::SetMoveTo:
        g.moveTo(f(2), f(3));
        break;
    case NrCommand::SetLineTo:
        g.lineTo(f(2), f(3));
        break;
    case NrCommand::SetCurveTo:
        g.curveTo(f(2), f(3), f(4), f(5));
        break;
    case NrCommand::SetCubicCurveTo:
        g.cubicCurveTo(f(2), f(3), f(4), f(5), f(6), f(7));
        break;
    case NrCommand::SetDrawArc:
        g.drawArc(f(2), f(3), f(4), f(5), f(6), flag(7));
        break;
    // Only SetGraphicsClear reaches here, since apply sends only the graphics commands to this
    // method.
    default:
        g.clear();
        break;
    }
    // A container's graphics is no child of it: the container itself is marked.
    if (DisplayNode* target = NativeRender::node(i(1)); target && target != &g)
        target->invalidate(true);
}

void Interpreter::applyParticle(int32_t command, DisplayNode* node)
{
    // Stopping needs an emitter only if one exists, while the config commands log an error when
    // there is none.
    auto* emitter = node && node->renderType() == RenderType::Particle
        ? static_cast<ParticleEmitterNode*>(node)
        : nullptr;
    if (static_cast<NrCommand>(command) == NrCommand::SetStopToParticle) {
        if (emitter)
            emitter->stop(flag(2));
        return;
    }
    if (!emitter) {
        logPrint(LOG_ERROR, "error: cmdbuffer mdIndex = %d error \n", command);
        return;
    }
    // Word 2 counts the config floats, which start at word 3; SetStartToParticle applies them
    // before start().
    std::vector<float> values = floats(3, static_cast<size_t>(i(2)));
    emitter->setConfig(values.data(), values.size());
    if (static_cast<NrCommand>(command) == NrCommand::SetStartToParticle)
        emitter->start();
}

void Interpreter::applyMesh(int32_t command)
{
    auto* mesh = nodeOf<MeshNode>(i(1), RenderType::Mesh);
    if (!mesh)
        return;
    // All three share one layout, a count at word 2 and floats from word 3; indices too arrive as
    // floats.
    std::vector<float> values = floats(3, static_cast<size_t>(i(2)));
    switch (static_cast<NrCommand>(command)) {
    case NrCommand::SetMeshVertices:
        mesh->setVertices(std::move(values));
        break;
    case NrCommand::SetMeshUvs:
        mesh->setUvs(std::move(values));
        break;
    default:
        mesh->setIndices(std::move(values));
        break;
    }
}

void Interpreter::applyFilter(int32_t command)
{
    const int32_t id = i(1);
    // Deleting looks nothing up; every other filter command needs an existing record.
    if (static_cast<NrCommand>(command) == NrCommand::DeleteFilter) {
        NativeRender::deleteFilter(id);
        return;
    }
    FilterRecord* filter = NativeRender::filter(id);
    if (!filter)
        return;
    switch (static_cast<NrCommand>(command)) {
    case NrCommand::SetFilterPadding:
        filter->setPadding(f(2), f(3), f(4), f(5));
        break;
    case NrCommand::SetFilterUniform: {
        const size_t count = static_cast<size_t>(i(3));
        // Word 2 is the uniform index and word 3 the value count; the doubles begin at the first
        // even word from word 4, the same place commandLength measured to.
        s.doubles(Stream::alignDouble(m_at + 4), count, m_doubles);
        filter->setUniform(i(2), m_doubles.data(), count);
        break;
    }
    case NrCommand::SetFilterUniforms: {
        const size_t count = static_cast<size_t>(i(2));
        s.doubles(Stream::alignDouble(m_at + 3), count, m_doubles);
        // A count that differs from the first call's is rejected inside setUniformValues, and its
        // result is not used here.
        filter->setUniformValues(m_doubles.data(), count);
        break;
    }
    case NrCommand::SetFilterSources: {
        filter->kind = i(2);
        std::string_view vertex, fragment, names;
        size_t position = m_at + 3;
        // Each text's word count moves position to the next text; a text with no zero gives 0
        // words and leaves its view empty.
        position += s.text(position, vertex);
        position += s.text(position, fragment);
        s.text(position, names);
        filter->vertexSource.assign(vertex);
        filter->fragmentSource.assign(fragment);
        // An empty names text keeps the names as they were.
        filter->setUniformNames(names);
        break;
    }
    default:
        break;
    }
}

} // namespace

bool runStream(const int32_t* words, size_t count, DisplayList* list)
{
    // Words 0 and 1 form the header, and commands start at word 2.
    if (!words || count < 2)
        return false;
    const int64_t used = words[1];
    // A used count of exactly 2 is an empty stream: the loop does nothing and the pass returns
    // true.
    if (used < 2 || static_cast<uint64_t>(used) > count) {
        logPrint(LOG_ERROR, "nr: the stream says it uses %lld words of a buffer of %zu",
            static_cast<long long>(used), count);
        return false;
    }
    // The words may be a SharedArrayBuffer's that a worker writes while the pass runs, and a
    // command's counts are read once to check its length and again to apply it: the pass reads
    // its own copy of the used words.
    const std::vector<int32_t> copy(words, words + used);
    const Stream stream(copy.data(), copy.size());
    Interpreter interpreter(stream, list);
    size_t at = 2;
    while (at < stream.end()) {
        const int32_t command = stream.word(at);
        const NrCommandInfo* info = commandInfo(command);
        // Without a known id there is no length, so the start of the next command cannot be found
        // and the pass ends.
        if (!info) {
            logPrint(LOG_ERROR, "undefined cmd id: %d \n", command);
            return false;
        }
        const int64_t length = commandLength(stream, at, *info);
        // At least 2 words keeps word 1, read by every command, inside the stream and moves at
        // forward each turn; a command reaching past the used words ends the pass before any of it
        // is applied.
        if (length < 2 || length > static_cast<int64_t>(stream.end() - at)) {
            logPrint(LOG_ERROR, "nr: command %d at word %zu runs past the stream's end", command, at);
            return false;
        }
        interpreter.apply(command, at, static_cast<size_t>(length));
        at += static_cast<size_t>(length);
    }
    // Every command up to the used end was applied.
    return true;
}

} // namespace vesko::nr
