/*
 * Checks in one table when shouldRunOnXWayland says yes. Each row gives a set of environment
 * variables, a command line and the expected answer, and the test passes the variables in through
 * a lookup function instead of changing the real environment. The rows expecting true come first;
 * those expecting false each lack a Wayland session or an X display, or hold a platform the user
 * has picked.
 */
#include <QtTest>
#include <map>

#include "ui/desktop/platform_choice.h"

namespace {

using Variables = std::map<std::string, std::string>;

// The lambda keeps its own copy of the map, so it stays valid after the argument is gone. A
// variable that is not set reads as an empty string, the same as one set to nothing.
EnvironmentLookup lookupIn(const Variables& variables) {
    return [variables](const char* name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
    };
}

// The variables of a Wayland session that offers XWayland, plus extra.
Variables waylandWithXWayland(Variables extra = {}) {
    Variables variables{
        {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}};
    // An extra entry replaces a default of the same name: {"DISPLAY", ""} leaves DISPLAY present
    // but empty, it does not remove it.
    for (const auto& [name, value] : extra) variables[name] = value;
    return variables;
}

}  // namespace

// These make the two types usable as test columns; the macro has to stand at global scope, outside
// the namespace above.
Q_DECLARE_METATYPE(Variables)
Q_DECLARE_METATYPE(std::vector<std::string>)

class TestPlatformChoice : public QObject {
    Q_OBJECT
  private slots:
    void xwaylandOnlyOnWaylandWithXWaylandAndNoChoice_data();
    void xwaylandOnlyOnWaylandWithXWaylandAndNoChoice();
};

void TestPlatformChoice::xwaylandOnlyOnWaylandWithXWaylandAndNoChoice_data() {
    using Arguments = std::vector<std::string>;
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<Arguments>("arguments");
    QTest::addColumn<bool>("xwayland");
    const Arguments none{"vestrel"};

    QTest::newRow("wayland session with xwayland") << waylandWithXWayland() << none << true;
    QTest::newRow("session type alone")
        << Variables{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}} << none << true;
    QTest::newRow("wayland display alone")
        << Variables{{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}} << none << true;
    QTest::newRow("empty platform variable")
        << waylandWithXWayland({{"QT_QPA_PLATFORM", ""}}) << none << true;
    // An option without a value names no platform, so it does not count as a choice.
    QTest::newRow("-platform with no name")
        << waylandWithXWayland() << Arguments{"vestrel", "-platform"} << true;
    QTest::newRow("platform as a plain word")
        << waylandWithXWayland() << Arguments{"vestrel", "platform", "wayland"} << true;

    QTest::newRow("no xwayland") << Variables{{"XDG_SESSION_TYPE", "wayland"},
                                              {"WAYLAND_DISPLAY", "wayland-0"}}
                                 << none << false;
    QTest::newRow("empty DISPLAY") << waylandWithXWayland({{"DISPLAY", ""}}) << none << false;
    QTest::newRow("x11 session") << Variables{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}
                                 << none << false;
    QTest::newRow("tty") << Variables{{"XDG_SESSION_TYPE", "tty"}} << none << false;
    QTest::newRow("nothing set") << Variables{} << none << false;
    QTest::newRow("user chose wayland")
        << waylandWithXWayland({{"QT_QPA_PLATFORM", "wayland"}}) << none << false;
    // Even choosing X11 outright gives false: the answer is whether to step in, and an explicit
    // choice is left alone.
    QTest::newRow("user chose xcb")
        << waylandWithXWayland({{"QT_QPA_PLATFORM", "xcb"}}) << none << false;
    QTest::newRow("-platform wayland")
        << waylandWithXWayland() << Arguments{"vestrel", "-platform", "wayland"} << false;
    QTest::newRow("--platform wayland")
        << waylandWithXWayland() << Arguments{"vestrel", "--platform", "wayland", "-x"} << false;
}

void TestPlatformChoice::xwaylandOnlyOnWaylandWithXWaylandAndNoChoice() {
    QFETCH(Variables, variables);
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(bool, xwayland);
    QCOMPARE(shouldRunOnXWayland(lookupIn(variables), arguments), xwayland);
}

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "tst_platform_choice.moc"
