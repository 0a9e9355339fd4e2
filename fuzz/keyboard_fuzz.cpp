// Arbitrary bytes as terminal input: through the key decoder one key at a time, then into the
// key queue and read back with the shift state of each key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen.h"

namespace {

// The input as a byte source that tells how far it has been read.
class CountingSource : public ByteSource {
public:
    explicit CountingSource(std::string_view bytes) : bytes_(bytes) {}
    // Bytes fetched and not pushed back are the ones a decode took.
    bool exhausted() const { return pos_ >= bytes_.size() && !hasPushedBack(); }

protected:
    int fetch() override { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

constexpr std::uint8_t shiftBits = shiftLeft | shiftCtrl | shiftAlt;

bool isReply(const std::string& reply) {
    if (reply.size() < 3 || reply[0] != '\x1b' || std::string_view("]P_^").find(reply[1]) == std::string_view::npos)
        return false;
    return reply.back() == '\x07' || (reply.size() >= 4 && reply.compare(reply.size() - 2, 2, "\x1b\\") == 0);
}

// Every key the decoder gives for the bytes, in order.
std::vector<KeyEvent> decodeAll(std::string_view bytes) {
    std::vector<KeyEvent> keys;
    CountingSource in(bytes);
    // Each decode takes at least one byte, so the loop ends within size + 1 rounds.
    for (std::size_t round = 0;; ++round) {
        if (round > bytes.size()) std::abort();
        KeyEvent event;
        std::string reply;
        DecodeResult result = decodeInput(in, event, reply);
        if (result == DecodeResult::rejected) {
            if (!in.exhausted()) std::abort();
            return keys;
        }
        if (result == DecodeResult::reply && !isReply(reply)) std::abort();
        if (result == DecodeResult::accepted) {
            if (event.code == 0 || event.enhanced == 0 || (event.shift & ~shiftBits) || keyName(event.code).empty())
                std::abort();
            // A mouse report is whole: an action, a cell on a screen, no modifiers; a key has none.
            const MouseReport& m = event.mouse;
            if ((event.code == key::Mouse) != (m.action != MouseAction::none)) std::abort();
            if (event.code == key::Mouse &&
                (event.enhanced != key::Mouse || event.shift != 0 || m.button > 2 || m.row < 0 || m.column < 0 ||
                 m.row >= maxMouseCoordinate || m.column >= maxMouseCoordinate))
                std::abort();
            keys.push_back(event);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool headless = (screenUseHeadless(25, 80), true);
    static_cast<void>(headless);
    if (size == 0) return 0;
    // The first byte picks the terminal's erase character, the rest is what it sends.
    setEraseByte(data[0] & 1 ? 0x08 : 0x7F);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<KeyEvent> keys = decodeAll(bytes);

    // The queue gives the same keys in the same order, each with its own shift state.
    keyboardClear();
    keyboardScript(bytes);
    if (keyboardPending() != keys.size()) std::abort();
    bool enhanced = data[0] & 2;
    for (const KeyEvent& key : keys) {
        const KeyCode expected = enhanced ? key.enhanced : key.code;
        if (keyboardPeek(enhanced) != expected || keyboardRead(enhanced) != expected) std::abort();
        const MouseReport m = keyboardMouse();
        if (m.action != key.mouse.action || m.row != key.mouse.row || m.column != key.mouse.column ||
            m.button != key.mouse.button)
            std::abort();
        const std::uint16_t state = keyboardShiftState(enhanced);
        if ((state & 0xFF) != key.shift) std::abort();
        if (enhanced && (((state & shiftLeftCtrlEnh) != 0) != ((key.shift & shiftCtrl) != 0) ||
                         ((state & shiftLeftAltEnh) != 0) != ((key.shift & shiftAlt) != 0)))
            std::abort();
        enhanced = !enhanced;
    }
    // With nothing queued, the headless queue ends every loop with Esc.
    if (keyboardPeek(false) != 0 || keyboardRead(false) != key::Esc) std::abort();

    // Keys pushed with arbitrary shift states keep them: two bytes of code, one of state.
    for (std::size_t at = 0; at + 3 <= bytes.size() && at < 3 * 64; at += 3) {
        const KeyCode code = static_cast<KeyCode>(static_cast<unsigned char>(bytes[at]) << 8 |
                                                  static_cast<unsigned char>(bytes[at + 1]));
        keyboardPush(code, static_cast<std::uint8_t>(bytes[at + 2]));
    }
    for (std::size_t at = 0; keyboardPending() > 0; at += 3) {
        const KeyCode code = static_cast<KeyCode>(static_cast<unsigned char>(bytes[at]) << 8 |
                                                  static_cast<unsigned char>(bytes[at + 1]));
        if (keyboardRead(true) != code || keyboardShiftState(false) != static_cast<unsigned char>(bytes[at + 2]))
            std::abort();
    }
    keyboardClear();
    return 0;
}
