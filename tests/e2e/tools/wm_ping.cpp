// wm_ping: asks a window whether its program still answers, the way a window
// manager does (the _NET_WM_PING protocol of the EWMH), every few tens of
// milliseconds for a while, and prints the slowest answer.
//
//   wm_ping WINDOW SECONDS [PERIOD_MS]
//
// WINDOW is the client window's id (decimal or 0x...).  The answer comes back
// as a client message sent to the root window for those who select
// SubstructureRedirect there and StructureNotify (Qt) or SubstructureNotify
// (the EWMH's words).  The window manager holds the redirect, which only one
// client may; we select both notify masks, which any number of clients may.
//
// Prints one line, "pings=N answered=N worst_ms=F worst_at_s=F median_ms=F",
// where worst_at_s is when the slowest ping was sent, counted from the first.
// Exit status: 0 every ping answered; 1 some ping had no answer (a late one
// counts as its wait); 2 wrong arguments; 3 no display, or the window went
// away.  SIGINT or SIGTERM end the run early, with the line printed.
#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long the last pings may take to be answered once the run is over.
constexpr auto kLastAnswerWait = std::chrono::seconds(2);
// Stamps of our own, far from the small counters a window manager pings with.
constexpr std::uint32_t kFirstStamp = 0x5e000000;

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

bool parseWindow(const char* text, xcb_window_t& window) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || value == 0 || value > UINT32_MAX) return false;
    window = static_cast<xcb_window_t>(value);
    return true;
}

bool parsePositive(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value > 0;
}

struct Ping {
    Clock::time_point sent;
    Clock::duration roundTrip{};
    bool answered = false;
};

class Pinger {
  public:
    Pinger(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
        : connection_(connection),
          root_(root),
          window_(window),
          protocols_(internAtom(connection, "WM_PROTOCOLS")),
          ping_(internAtom(connection, "_NET_WM_PING")) {}

    bool ready() const { return protocols_ != XCB_ATOM_NONE && ping_ != XCB_ATOM_NONE; }

    void send() {
        const std::uint32_t stamp = kFirstStamp + static_cast<std::uint32_t>(pings_.size());
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = protocols_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = stamp;
        event.data.data32[2] = window_;
        // No mask: delivered to the client that made the window.
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        pings_.push_back({Clock::now()});
    }

    // Takes whatever the server sent; false when the window is gone or the
    // connection broke.
    bool receive() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const bool ok = take(event);
            std::free(event);
            if (!ok) return false;
        }
        return xcb_connection_has_error(connection_) == 0;
    }

    bool allAnswered() const {
        return std::all_of(pings_.begin(), pings_.end(), [](const Ping& p) { return p.answered; });
    }

    int fd() const { return xcb_get_file_descriptor(connection_); }

    // Prints the line; answers the exit status.
    int report(bool windowGone) const {
        const Clock::time_point now = Clock::now();
        std::vector<double> trips;
        double worst = 0;
        double worstAt = 0;
        int answered = 0;
        for (const Ping& p : pings_) {
            const double trip = milliseconds(p.answered ? p.roundTrip : now - p.sent);
            answered += p.answered ? 1 : 0;
            trips.push_back(trip);
            if (trip > worst) {
                worst = trip;
                worstAt = milliseconds(p.sent - pings_.front().sent) / 1000;
            }
        }
        double median = 0;
        if (!trips.empty()) {
            std::nth_element(trips.begin(), trips.begin() + trips.size() / 2, trips.end());
            median = trips[trips.size() / 2];
        }
        std::printf("pings=%zu answered=%d worst_ms=%.1f worst_at_s=%.2f median_ms=%.1f\n",
                    pings_.size(), answered, worst, worstAt, median);
        std::fflush(stdout);
        if (windowGone) return 3;
        return answered == static_cast<int>(pings_.size()) ? 0 : 1;
    }

  private:
    bool take(const xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            std::fprintf(stderr, "wm_ping: X error %d (window 0x%" PRIx32 " gone?)\n",
                         error->error_code, window_);
            return error->error_code != XCB_WINDOW;
        }
        if (type != XCB_CLIENT_MESSAGE) return true;  // the root's other notifications
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->window != root_ || message->type != protocols_ || message->format != 32 ||
            message->data.data32[0] != ping_) {
            return true;
        }
        const std::uint32_t index = message->data.data32[1] - kFirstStamp;
        if (index < pings_.size() && !pings_[index].answered) {
            pings_[index].answered = true;
            pings_[index].roundTrip = Clock::now() - pings_[index].sent;
        }
        return true;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_window_t window_;
    xcb_atom_t protocols_;
    xcb_atom_t ping_;
    std::vector<Ping> pings_;
};

// Takes the server's events until deadline, or until told to stop when
// stoppable; false when the window is gone or the connection broke.
bool waitUntil(Pinger& pinger, Clock::time_point deadline, bool stoppable) {
    while (!(stoppable && stopRequested)) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) break;
        pollfd fds{pinger.fd(), POLLIN, 0};
        const int timeout =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        if (::poll(&fds, 1, timeout) < 0 && errno != EINTR) return false;
        if (!pinger.receive()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    xcb_window_t window = 0;
    double seconds = 0;
    double period = 50;
    if (argc < 3 || argc > 4 || !parseWindow(argv[1], window) || !parsePositive(argv[2], seconds) ||
        (argc == 4 && !parsePositive(argv[3], period))) {
        std::fputs("usage: wm_ping WINDOW SECONDS [PERIOD_MS]\n", stderr);
        return 2;
    }
    struct sigaction stop {};
    stop.sa_handler = requestStop;  // no SA_RESTART: poll() returns at once
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fputs("wm_ping: cannot open the display\n", stderr);
        return 3;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
    // The window must exist before the first ping, or every answer is lost.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    Pinger pinger(connection, root, window);
    if (error != nullptr || attributes == nullptr || !pinger.ready()) {
        std::fprintf(stderr, "wm_ping: %s\n",
                     error != nullptr        ? "cannot listen on the root window"
                     : attributes == nullptr ? "no such window"
                                             : "cannot name the atoms");
        std::free(error);
        std::free(attributes);
        xcb_disconnect(connection);
        return 3;
    }
    std::free(attributes);

    const auto step = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(period));
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    bool windowGone = false;
    for (auto next = Clock::now(); !stopRequested && next < end;) {
        if (!waitUntil(pinger, next, true)) {
            windowGone = true;
            break;
        }
        if (stopRequested) break;
        pinger.send();
        // Late ourselves (a busy machine), we go on from now rather than
        // sending the missed pings in a burst.
        next = std::max(next + step, Clock::now());
    }
    const auto last = Clock::now() + kLastAnswerWait;
    while (!windowGone && !pinger.allAnswered() && Clock::now() < last) {
        windowGone = !waitUntil(pinger, std::min(last, Clock::now() + step), false);
    }
    const int status = pinger.report(windowGone);
    xcb_disconnect(connection);
    return status;
}
