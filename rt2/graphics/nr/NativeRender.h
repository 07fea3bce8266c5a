#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "rt2/core/HandleTable.h"

namespace vesko::nr {

class DisplayList;
class DisplayNode;
class Renderer;
struct FilterRecord;
struct RenderBufferTarget;

// The per-frame callback of a node (the particle emitter's update).
using FrameCallback = std::function<void(float dt)>;

} // namespace vesko::nr

// The native display-list renderer's entry points (the nr functions of vesko_native) and the
// process-wide state they share. Main thread only.
namespace vesko::NativeRender {

void init();
void setRenderMode(int mode);
void resize(float width, float height);
void update(const int32_t* words, size_t count);
void updateCallbackList(float dt);
void customRender();
void renderDisplayObject(int id, float scale, bool useOffset, float x, float y);
void renderDisplayObject2(int id, float x, float y);
void sendTextFieldData(int id, std::string_view text);
std::string localToGlobal(int id, float x, float y);
std::string globalToLocal(int id, float x, float y);
void getPixels(int x, int y, int width, int height, uint8_t* target, size_t targetSize);
// Makes render buffer `id` (0: the screen) the target of the renders that follow, at that size
// (0: the smallest; sides kept within GL's texture size). A buffer of more than
// kMaxRenderBufferPixels is refused: it stays as it was, and renders draw nothing until another
// target is made active.
constexpr int64_t kMaxRenderBufferPixels = int64_t(4096) * 4096;
void activeBuffer(int id, int width, int height);
void setCustomFont(std::string_view name, std::string_view path);
double getTextFieldWidth(int id);
double getTextFieldHeight(int id);
double getTextWidth(int id);
double getTextHeight(int id);
void shutdown();

// A count that goes up with every change that can alter what the stage draws (a command
// stream, a node's change, a deletion, a resize, per-frame callbacks, a late image): a frame
// drawn at the same count as the one before it draws the same.
uint64_t sceneGeneration();
void sceneChanged();

// ---- State shared by the nodes, the stream and the script classes ----
nr::DisplayList* displayList();
nr::Renderer* renderer();
HandleTable& nodeTable();
HandleTable& filterTable();
HandleTable& renderBufferTable();
nr::DisplayNode* node(int id);
nr::FilterRecord* filter(int id);
nr::RenderBufferTarget* renderBuffer(int id);
const std::map<std::string, std::string, std::less<>>& customFonts();

// Deletes a node now: unlists it from its bitmap data's users, cuts its script object's link and
// destroys it. Nothing for an id that names no live node.
void deleteNode(int id);
void deleteFilter(int id);
void deleteRenderBuffer(int id);
// Queues a render buffer's deletion for the end of the frame, or deletes it now without a
// display list.
void releaseRenderBuffer(int id);

// Per-frame callbacks, called by updateCallbackList in the order they were added. An entry
// removed during the pass is not called again and the entries after it are still called.
void addFrameCallback(nr::DisplayNode* node, nr::FrameCallback callback);
void removeFrameCallback(nr::DisplayNode* node);

} // namespace vesko::NativeRender
