#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/images/Color.h"
#include "platform/ui/layout/Geometry.h"
#include "platform/ui/views/Animation.h"

namespace platform {
class Image;
class ImageView;
class Label;
class View;
} // namespace platform

class PavilionScreen;

namespace pavilion {

enum class PavilionOrientation { Portrait, Landscape };

// The two wheels, numbered as the spin request names them.
enum class WheelKind : int32_t { Welfare = 1, Super = 2 };

// The sector a spin stops on, in degrees (0, 45, ..., 315): the random number modulo 80 in
// tenths, so each sector has 10 of the 80 values.
int32_t spinAngleForDraw(uint32_t random);
// The spin to a sector: four whole turns plus the sector's angle, over three seconds, easing
// out, starting from what the disc shows and staying at its end.
platform::BasicAnimation spinAnimation(int32_t angleDegrees);
// The recent wins, one "title \n" line each.
std::string winListText(const platform::JsonValue& winList);

// One wheel tab's views, whichever orientation built them.
struct WheelViews {
    // Its height is the wheel's size; the disc turns in front of it with the same frame.
    std::shared_ptr<platform::View> background;
    std::shared_ptr<platform::View> disc;
    std::shared_ptr<platform::Label> count;
    std::shared_ptr<platform::Label> wins;
};

// A wheel of prizes on one pavilion tab: its prize list, the draws left and the activity, laid
// onto the disc as one named sector per prize; the draw buttons' checks; the play request after
// a spin. The spin itself belongs to the screen, which runs one at a time for both wheels.
//
// Replies reach the wheel only while its screen is shown: once the pavilion has closed they
// change nothing and present nothing.
class TurntableWheel {
public:
    virtual ~TurntableWheel();
    TurntableWheel(const TurntableWheel&) = delete;
    TurntableWheel& operator=(const TurntableWheel&) = delete;

    WheelKind kind() const { return m_kind; }
    const WheelViews& views() const { return m_views; }

    // Asks for the wheel's prizes, draws and recent wins.
    void getData();
    // Lays the first eight prizes onto the disc, replacing the sectors of the last layout.
    void layOutPrizes();
    // A draw button: one or five draws.
    void draw(int32_t draws);
    // Plays after a spin of this wheel; the goods won show in the reward popup.
    void play(int32_t draws);
    // Opens the prize-probability dialog with this wheel's prizes.
    void showProbabilities();
    // Shows the goods of a successful play or chest reply in the reward popup.
    void showGoods(const platform::JsonValue& reply);

    const platform::JsonValue& prizes() const { return m_prizes; }
    int32_t turntableNum() const { return m_turntableNum; }
    int32_t activityId() const { return m_activityId; }
    // The sector views on the disc now: a name label and an icon per prize.
    const std::vector<std::shared_ptr<platform::View>>& sectorViews() const { return m_sectorViews; }

protected:
    TurntableWheel(PavilionScreen& screen, WheelKind kind, PavilionOrientation orientation, WheelViews views);

    virtual const char* infoPath() const = 0;
    virtual int32_t activityType() const = 0;
    virtual const char* playPath() const = 0;
    // What the orientation's draw button lets through without asking the server.
    virtual bool mayDraw(int32_t draws) const = 0;
    // The rest of a successful info reply, after the common part.
    virtual void didReceiveInfo(const platform::JsonValue& data) { }
    // After a successful play reply has shown its goods.
    virtual void didPlay() { }

    PavilionScreen& screen() const { return m_screen; }
    PavilionOrientation orientation() const { return m_orientation; }
    // Every play and claim carries the player's role as stored.
    platform::JsonValue playParameters(platform::JsonValue playNum) const;
    // Sends a request whose reply is handled only while the screen is shown.
    void post(std::string_view path, const platform::JsonValue& parameters,
        std::function<void(TurntableWheel&, const platform::JsonValue& reply)> handle);

private:
    void didReceiveInfoReply(const platform::JsonValue& reply);

    PavilionScreen& m_screen;
    WheelKind m_kind;
    PavilionOrientation m_orientation;
    WheelViews m_views;
    platform::JsonValue m_prizes { platform::JsonValue::array() };
    int32_t m_turntableNum { 0 };
    int32_t m_activityId { 0 };
    std::vector<std::shared_ptr<platform::View>> m_sectorViews;
};

} // namespace pavilion
