#pragma once

namespace vesko {

// Installs every hook through which a lower library reaches the runtime above it: the WebGL and
// Image script classes with WebGL's context factory and host, the DOM script classes, the
// drawing-buffer factory of the GL contexts, the vesko_native host, the canvas host and blank
// image encoder of canvas elements, and the player's hooks into the periphery (FPS board,
// console log, alerts). This is the only place that installs them; once per process, on the
// main thread, before the first native context starts. Later calls do nothing.
void installRuntimeHooks();

} // namespace vesko
