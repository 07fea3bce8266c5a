/*
 * Puts 32-bit B, G, R pictures into an X window through shared memory, with libX11 and libXext
 * opened at run time so that nothing links against them. create opens a connection of its own,
 * checks the extension and the window's visual, and makes the first buffer. Two shared buffers
 * alternate: pixels hands out the one to write next, waiting only while the server may still read
 * it; put sends it and turns to the other one; the one put last stays readable and can be put
 * again. Server completion events count down each buffer's pending puts, and size and exposure
 * events are read from the same connection without round trips.
 */
#include "platform/gl/X11WindowImage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform {

// Each function named here gets a pointer member of the same name in Library, typed from the
// header's declaration, and is looked up by that name in libX11, or in libXext for the list below.
#define VESKO_X11_FUNCTIONS(X)                                                                               \
    X(XOpenDisplay)                                                                                          \
    X(XCloseDisplay)                                                                                         \
    X(XGetWindowAttributes)                                                                                  \
    X(XSelectInput)                                                                                          \
    X(XCheckTypedWindowEvent)                                                                                \
    X(XCreateGC)                                                                                             \
    X(XFreeGC)                                                                                               \
    X(XSync)                                                                                                 \
    X(XFlush)                                                                                                \
    X(XCheckTypedEvent)                                                                                      \
    X(XSetErrorHandler)

#define VESKO_XEXT_FUNCTIONS(X)                                                                              \
    X(XShmQueryExtension)                                                                                    \
    X(XShmCreateImage)                                                                                       \
    X(XShmAttach)                                                                                            \
    X(XShmDetach)                                                                                            \
    X(XShmPutImage)                                                                                          \
    X(XShmGetEventBase)

struct X11WindowImage::Library {
    void* x11 { nullptr };
    void* xext { nullptr };
#define VESKO_X11_POINTER(name) decltype(&::name) name { nullptr };
    VESKO_X11_FUNCTIONS(VESKO_X11_POINTER)
    VESKO_XEXT_FUNCTIONS(VESKO_X11_POINTER)
#undef VESKO_X11_POINTER

    ~Library()
    {
        // Closed in the reverse order of opening; a Library whose load failed part way still
        // closes whatever it opened.
        if (xext)
            dlclose(xext);
        if (x11)
            dlclose(x11);
    }

    bool load(std::string& error)
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        // libXext is opened only once libX11 is, so one message covers both.
        xext = x11 ? dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!x11 || !xext) {
            error = "libX11 or libXext is not installed";
            return false;
        }
// Stops at the first name not found, with that name in the error; create then drops the whole
// Library.
#define VESKO_X11_LOOKUP(library, name)                                                                      \
    name = reinterpret_cast<decltype(name)>(dlsym(library, #name));                                          \
    if (!name) {                                                                                             \
        error = "no " #name " in the X libraries";                                                           \
        return false;                                                                                        \
    }
#define VESKO_X11_LOOKUP_X11(name) VESKO_X11_LOOKUP(x11, name)
#define VESKO_X11_LOOKUP_XEXT(name) VESKO_X11_LOOKUP(xext, name)
        VESKO_X11_FUNCTIONS(VESKO_X11_LOOKUP_X11)
        VESKO_XEXT_FUNCTIONS(VESKO_X11_LOOKUP_XEXT)
#undef VESKO_X11_LOOKUP_XEXT
#undef VESKO_X11_LOOKUP_X11
#undef VESKO_X11_LOOKUP
        return true;
    }
};

struct X11WindowImage::Buffer {
    XShmSegmentInfo segment {};
    XImage* image { nullptr };
    bool attached { false };
    // Puts of it into the window whose completion the server has not reported yet: while there
    // are any, the server may still read it.
    int pending { 0 };
};

namespace {

// m_next alternates with ^= 1, which works only for two buffers.
constexpr int kBuffers = 2;

// Set while a shared segment is being attached: the server refuses one it cannot reach (a
// remote display) with an error that Xlib reports here, later, instead of as a return value.
bool g_attachFailed = false;

// Xlib error handlers get no user data, so the failure comes back through the global; handling the
// error here keeps Xlib's default handler, which ends the process, from seeing it.
int noteAttachError(Display*, XErrorEvent*)
{
    g_attachFailed = true;
    return 0;
}

} // namespace

std::unique_ptr<X11WindowImage> X11WindowImage::create(unsigned long window, std::string& error)
{
    if (window == 0) {
        error = "no X window";
        return nullptr;
    }
    auto library = std::make_unique<Library>();
    if (!library->load(error))
        return nullptr;
    // A connection of its own to the display named by the environment; the window id, made on
    // another connection, is used on this one.
    Display* display = library->XOpenDisplay(nullptr);
    if (!display) {
        error = "the X display could not be opened";
        return nullptr;
    }
    // From here on the object owns the display, so each early return below closes it through the
    // destructor.
    std::unique_ptr<X11WindowImage> made(new X11WindowImage);
    made->m_x = std::move(library);
    made->m_display = display;
    made->m_window = window;
    Library& x = *made->m_x;
    XWindowAttributes attributes {};
    if (!x.XShmQueryExtension(display)) {
        error = "the X server has no shared memory extension";
        return nullptr;
    }
    if (!x.XGetWindowAttributes(display, window, &attributes) || !attributes.visual) {
        error = "the window's attributes could not be read";
        return nullptr;
    }
    // The pictures are written as B, G, R, unused bytes: the layout of a 24-bit true colour
    // visual in 32-bit pixels of a little-endian image.
    const Visual* visual = attributes.visual;
    if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00
        || visual->blue_mask != 0xFF) {
        error = "the window's visual is not 24-bit true colour";
        return nullptr;
    }
    made->m_visual = attributes.visual;
    // Completion events have their type offset by the extension's event base, which the server
    // assigns.
    made->m_completionType = x.XShmGetEventBase(display) + ShmCompletion;
    made->m_windowWidth = attributes.width;
    made->m_windowHeight = attributes.height;
    // Size changes and exposures arrive as events on this connection, read without a round
    // trip.
    x.XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    // A default graphics context, which XShmPutImage needs.
    made->m_gc = x.XCreateGC(display, window, 0, nullptr);
    // The first buffer is made now, so that a server that cannot attach this process's memory
    // fails create rather than the first frame.
    if (!made->pixels(attributes.width, attributes.height)) {
        error = "the X server cannot share memory with this process";
        return nullptr;
    }
    return made;
}

X11WindowImage::X11WindowImage()
    : m_buffers(new Buffer[kBuffers])
{
}

X11WindowImage::~X11WindowImage()
{
    if (!m_display)
        return;
    auto* display = static_cast<Display*>(m_display);
    releaseImage();
    if (m_gc)
        m_x->XFreeGC(display, static_cast<GC>(m_gc));
    m_x->XCloseDisplay(display);
}

void X11WindowImage::releaseImage()
{
    auto* display = static_cast<Display*>(m_display);
    bool detached = false;
    for (int i = 0; i < kBuffers; ++i) {
        Buffer& buffer = m_buffers[i];
        if (buffer.attached) {
            m_x->XShmDetach(display, &buffer.segment);
            detached = true;
        }
    }
    // The server has let go of the segments once this returns; what it said of their puts is
    // dropped with them.
    if (detached) {
        // XSync waits until the server has handled the detach requests; the loop then empties the
        // queue of completion events.
        m_x->XSync(display, False);
        XEvent event;
        while (m_x->XCheckTypedEvent(display, m_completionType, &event)) { }
    }
    for (int i = 0; i < kBuffers; ++i) {
        Buffer& buffer = m_buffers[i];
        if (buffer.image) {
            // The data is the shared segment, detached below, not the image's to free.
            buffer.image->data = nullptr;
            // XDestroyImage is an Xutil macro that calls the image's own destroy function, so it
            // needs no pointer looked up from the library.
            XDestroyImage(buffer.image);
        }
        // Neither null nor shmat's failure value -1 is a mapping to detach.
        if (buffer.segment.shmaddr && buffer.segment.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(buffer.segment.shmaddr);
        buffer = {};
    }
    // With m_shown at -1, shownPixels gives null and putAgain false, and the zero size makes the
    // next pixels call build the buffers afresh.
    m_next = 0;
    m_shown = -1;
    m_width = m_height = 0;
}

void X11WindowImage::windowSize(int& width, int& height)
{
    auto* display = static_cast<Display*>(m_display);
    XEvent event;
    // Each ConfigureNotify already received for the window is taken and the last one wins; events
    // not yet read leave the old size in place.
    while (m_x->XCheckTypedWindowEvent(display, m_window, ConfigureNotify, &event)) {
        m_windowWidth = event.xconfigure.width;
        m_windowHeight = event.xconfigure.height;
    }
    width = m_windowWidth;
    height = m_windowHeight;
}

bool X11WindowImage::takeExposure()
{
    auto* display = static_cast<Display*>(m_display);
    XEvent event;
    bool exposed = false;
    // Several exposures since the last call collapse into a single true.
    while (m_x->XCheckTypedWindowEvent(display, m_window, Expose, &event))
        exposed = true;
    return exposed;
}

bool X11WindowImage::makeBuffer(Buffer& buffer, int width, int height)
{
    auto* display = static_cast<Display*>(m_display);
    XShmSegmentInfo& segment = buffer.segment;
    // The image is made with no data first, to learn the server's row layout before memory for it
    // is allocated.
    XImage* image = m_x->XShmCreateImage(
        display, static_cast<Visual*>(m_visual), 24, ZPixmap, nullptr, &segment, width, height);
    if (!image)
        return false;
    buffer.image = image;
    // Callers write tightly packed 32-bit little-endian rows, so padding or any other pixel size
    // is refused; the image already kept in the buffer is destroyed by releaseImage in pixels.
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->bytes_per_line != width * 4)
        return false;
    segment.shmid
        = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (segment.shmid < 0)
        return false;
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // Marked for removal now: it goes once this process and the server have let go of it, even
    // if this process ends abruptly.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        segment.shmaddr = nullptr;
        return false;
    }
    image->data = segment.shmaddr;
    // The server only reads from the segment.
    segment.readOnly = True;
    g_attachFailed = false;
    // The handler is swapped in only around the attach, and XSync makes the server answer before
    // it is swapped back, so an error for the attach is seen here; a remote display, which cannot
    // reach this memory, ends in false.
    auto previous = m_x->XSetErrorHandler(noteAttachError);
    const bool attached = m_x->XShmAttach(display, &segment);
    m_x->XSync(display, False);
    m_x->XSetErrorHandler(previous);
    if (!attached || g_attachFailed)
        return false;
    buffer.attached = true;
    return true;
}

void X11WindowImage::takeCompletions()
{
    auto* display = static_cast<Display*>(m_display);
    XEvent event;
    // Each completion names its segment; the matching buffer's count goes down by one but never
    // below zero, so events for a buffer whose count was reset change nothing.
    while (m_x->XCheckTypedEvent(display, m_completionType, &event)) {
        const ShmSeg segment = reinterpret_cast<XShmCompletionEvent&>(event).shmseg;
        for (int i = 0; i < kBuffers; ++i) {
            Buffer& buffer = m_buffers[i];
            if (buffer.attached && buffer.segment.shmseg == segment && buffer.pending > 0)
                --buffer.pending;
        }
    }
}

uint8_t* X11WindowImage::pixels(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // A new size drops both buffers; each is made again when its turn comes.
    if (width != m_width || height != m_height) {
        releaseImage();
        m_width = width;
        m_height = height;
    }
    Buffer& buffer = m_buffers[m_next];
    // A failure to make a buffer drops both, so the next call starts over.
    if (!buffer.image && !makeBuffer(buffer, width, height)) {
        releaseImage();
        return nullptr;
    }
    if (buffer.pending > 0) {
        // Written again only once the server has taken what was put from it: mostly it has, a
        // frame later; else a round trip makes sure.
        takeCompletions();
        if (buffer.pending > 0) {
            // Once XSync returns, the server has handled the put and copied the picture; the count
            // is reset and the queued completions are taken, those for the other buffer still
            // counted.
            m_x->XSync(static_cast<Display*>(m_display), False);
            buffer.pending = 0;
            takeCompletions();
        }
    }
    // The caller writes this buffer and then calls put to show it.
    return reinterpret_cast<uint8_t*>(buffer.image->data);
}

const uint8_t* X11WindowImage::shownPixels() const
{
    // The buffer put last, for laying views over it again; null after a release or before any put.
    return m_shown >= 0 ? reinterpret_cast<const uint8_t*>(m_buffers[m_shown].image->data) : nullptr;
}

bool X11WindowImage::putBuffer(int index)
{
    Buffer& buffer = m_buffers[index];
    if (!buffer.image)
        return false;
    auto* display = static_cast<Display*>(m_display);
    // The server says when it has copied the picture (an event read when the memory is next
    // wanted): the next picture goes into the other buffer meanwhile.
    if (!m_x->XShmPutImage(display, m_window, static_cast<GC>(m_gc), buffer.image, 0, 0, 0, 0,
            static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), True))
        return false;
    // XFlush sends the request without waiting for the server, so put does not block.
    m_x->XFlush(display);
    ++buffer.pending;
    m_shown = index;
    return true;
}

bool X11WindowImage::put()
{
    if (!putBuffer(m_next))
        return false;
    // The next picture goes into the other buffer, so the one just put stays as shownPixels and
    // for putAgain.
    m_next ^= 1;
    return true;
}

bool X11WindowImage::putAgain()
{
    // Puts the buffer shown last again without turning m_next, so the buffer to be written next is
    // unaffected.
    return m_shown >= 0 && putBuffer(m_shown);
}

} // namespace platform
