/*
 * Starts a private dbus-daemon, answers on it as the accessibility bus service, and reads the
 * trees that programs publish there into one flat vector. AccessibilityBus must come first, since
 * its address is what a started program and AccessibleTree both connect to. Read asks the bus for
 * its connections, and ReadChildren then goes down each program's tree depth first, linking nodes
 * by index into the vector. Frame and Inside search such a vector without touching the bus, while
 * Extents goes back to the bus with a node's service and path. Calls block and report failure
 * through their reply, which Answered checks before it is unpacked.
 */
#include "desktop/AccessibleTree.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <utility>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace {

constexpr int kCallTimeoutMs = 5000;
constexpr int kStartTimeoutMs = 10000;
// Bounds of a walk, far above what a window holds, so that a tree that loops cannot hang a test.
constexpr int kMostDepth = 64;
constexpr size_t kMostNodes = 20000;

constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kRoot[] = "/org/a11y/atspi/accessible/root";

// Qt's D-Bus module lives on a QCoreApplication; the test program may have none.
void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    // QCoreApplication keeps references to argc and argv, so both must outlive it; hence the
    // statics. The object is never deleted, so nothing tears it down during static destruction.
    static int argc = 1;
    static char name[] = "test_desktop_process";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const application = new QCoreApplication(argc, argv);
    static_cast<void>(application);
}

QDBusMessage Call(QDBusConnection& bus, const std::string& service, const std::string& path,
                  const char* interface, const char* method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromStdString(service), QString::fromStdString(path), QString::fromLatin1(interface),
        QString::fromLatin1(method));
    message.setArguments(arguments);
    // An error or a timeout comes back as a message of another type, not as an exception, so
    // callers pass the reply to Answered.
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

// Callers take arguments().first() straight after this check, which needs a list that is not
// empty; a reply without arguments therefore counts as no answer.
bool Answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

}  // namespace

// ---- AccessibilityBus ------------------------------------------------------------------------------

namespace {

constexpr char kServiceConnection[] = "accessibility-bus-service";

// A session bus with nothing to start on demand: only what the test and the program bring.
constexpr char kBusConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string WriteConfiguration(const TempDir& folder) {
    const std::string path = folder.File("bus.conf");
    const std::string text = kBusConfiguration;
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
}

// org.a11y.Bus at /org/a11y/bus: where the accessibility bus is, and that a screen reader is on
// (org.a11y.Status's IsEnabled and ScreenReaderEnabled).
class AccessibilityBusService : public QDBusVirtualObject {
public:
    explicit AccessibilityBusService(QString address) : address_(std::move(address)) {}

    QString introspect(const QString&) const override { return {}; }

    // Only the method name decides. Get answers true whichever property is asked for, and
    // returning false leaves the call unhandled, so that Qt replies with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QVariantList answer;
        if (message.member() == QLatin1String("GetAddress")) {
            answer << address_;
        } else if (message.member() == QLatin1String("Get")) {
            // The standard Properties.Get returns a variant, so the bool is wrapped; sent bare it
            // would have the wrong signature.
            answer << QVariant::fromValue(QDBusVariant(true));
        } else if (message.member() == QLatin1String("GetAll")) {
            answer << QVariantMap{{QStringLiteral("IsEnabled"), true},
                                  {QStringLiteral("ScreenReaderEnabled"), true}};
        } else {
            return false;
        }
        return connection.send(message.createReply(answer));
    }

private:
    QString address_;
};

}  // namespace

// Members are initialised in the order the class declares them: the folder, then the configuration
// file in it, then the daemon, whose command line needs that path. Failure does not throw: the
// address is left empty and failure_ says why.
AccessibilityBus::AccessibilityBus()
    : configuration_(WriteConfiguration(folder_)),
      daemon_([this](int report, int) {
          // The daemon says its address on the report pipe and runs until it is killed.
          const std::string config = "--config-file=" + configuration_;
          const std::string print = "--print-address=" + std::to_string(report);
          execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile",
                 "--nosyslog", print.c_str(), static_cast<char*>(nullptr));
          // Reached only when execlp fails, for example because dbus-daemon is not installed; 127
          // is the shell's code for a command not found.
          return 127;
      }) {
    if (daemon_.Started()) address_ = daemon_.ReadLine(kStartTimeoutMs);
    // Returning here leaves thread_ null, which tells the destructor that there is no connection
    // or service to take down.
    if (address_.empty()) {
        failure_ = "dbus-daemon gave no address (scripts/deps installs it)";
        return;
    }
    EnsureApplication();
    // The service answers from a thread of its own: the program asks while the test waits.
    thread_ = std::make_unique<QThread>();
    thread_->start();
    service_ = new AccessibilityBusService(QString::fromStdString(address_));
    // Qt delivers calls in the thread the object belongs to, so it is moved before it is
    // registered. It has no parent, because moveToThread refuses an object with one; the
    // destructor deletes it instead.
    service_->moveToThread(thread_.get());
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                                        QString::fromLatin1(kServiceConnection));
    // The object is registered before the name, so a program that sees org.a11y.Bus appear already
    // finds something at its path.
    if (!bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), service_,
                                   QDBusConnection::SingleNode) ||
        !bus.registerService(QStringLiteral("org.a11y.Bus"))) {
        failure_ = "cannot answer as org.a11y.Bus on the test's bus";
        address_.clear();
    }
}

// The order matters: the connection goes first so that no further calls are taken, then the thread
// ends, and only then is the service deleted, when no call can still be running in it.
AccessibilityBus::~AccessibilityBus() {
    if (thread_ == nullptr) return;
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kServiceConnection));
    thread_->quit();
    thread_->wait();
    delete service_;
}

// ---- AccessibleTree --------------------------------------------------------------------------------

AccessibleTree::AccessibleTree(const std::string& address) {
    EnsureApplication();
    // connectToBus hands back the existing connection when a name is reused, so the counter gives
    // each reader its own: accessible-tree-1, accessible-tree-2 and so on.
    static int made = 0;
    name_ = "accessible-tree-" + std::to_string(++made);
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(address), QString::fromStdString(name_)));
}

AccessibleTree::~AccessibleTree() {
    // The handle is dropped first, because the connection stays open as long as a QDBusConnection
    // still refers to it.
    bus_.reset();
    QDBusConnection::disconnectFromBus(QString::fromStdString(name_));
}

std::string Listing(const std::vector<AccessibleNode>& nodes) {
    std::ostringstream out;
    for (const AccessibleNode& node : nodes) out << node.role << ": " << node.name << "\n";
    return out.str();
}

int Frame(const std::vector<AccessibleNode>& nodes, const std::string& prefix) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        // rfind with position 0 can match only at the start, so this is a prefix test; an empty
        // prefix takes the first frame.
        if (nodes[i].role == "frame" && nodes[i].name.rfind(prefix, 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<AccessibleNode> Inside(const std::vector<AccessibleNode>& nodes, int frame,
                                     const std::string& role, const std::string& name) {
    for (const AccessibleNode& node : nodes) {
        if (node.role != role || node.name != name) continue;
        // Climbs the parent indices. With 0 application, 1 frame, 2 table and 3 cell, the cell
        // steps through 2 and then 1, and is inside frame 1. The climb starts at the parent, so a
        // frame is not inside itself, and a frame of -1, Frame's answer for none, matches nothing.
        for (int step = node.parent; step >= 0; step = nodes[step].parent) {
            if (step == frame) return node;
        }
    }
    return std::nullopt;
}

std::vector<AccessibleNode> AccessibleTree::Read() {
    std::vector<AccessibleNode> nodes;
    if (bus_ == nullptr || !bus_->isConnected()) return nodes;
    const QDBusMessage names =
        Call(*bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "ListNames");
    if (!Answered(names)) return nodes;
    const QString self = bus_->baseService();
    for (const QString& service : names.arguments().first().toStringList()) {
        // Programs are the unique names; the bus itself and this reader are none.
        if (!service.startsWith(QLatin1Char(':')) || service == self) continue;
        const std::string name = service.toStdString();
        const QDBusMessage role = Call(*bus_, name, kRoot, kAccessible, "GetRoleName");
        // Connections without an accessible root drop out here, among them the one that answers as
        // org.a11y.Bus.
        if (!Answered(role)) continue;
        AccessibleNode application;
        application.service = name;
        application.path = kRoot;
        application.role = role.arguments().first().toString().toStdString();
        nodes.push_back(application);
        ReadChildren(name, kRoot, static_cast<int>(nodes.size()) - 1, 0, nodes);
    }
    return nodes;
}

std::vector<AccessibleNode> AccessibleTree::ReadUntil(
    const std::function<bool(const std::vector<AccessibleNode>&)>& shows, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reads at least once, even with a timeout of 0. The deadline is checked only between reads,
    // so a slow walk can run past it, and the caller must still check the result, which may not
    // satisfy shows.
    std::vector<AccessibleNode> nodes = Read();
    while (!shows(nodes) && std::chrono::steady_clock::now() < deadline) nodes = Read();
    return nodes;
}

void AccessibleTree::ReadChildren(const std::string& service, const std::string& path, int parent,
                                  int depth, std::vector<AccessibleNode>& nodes) {
    // An application's children are read at depth 0, so at most 64 levels below it are listed.
    if (depth >= kMostDepth) return;
    const QDBusMessage reply = Call(*bus_, service, path, kAccessible, "GetChildren");
    if (!Answered(reply)) return;
    // a(so): each child's bus name and object path.
    std::vector<std::pair<std::string, std::string>> children;
    // The const is needed: on a const QDBusArgument beginStructure and endStructure read, while on
    // a non-const one they write.
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString childService;
        QDBusObjectPath childPath;
        list.beginStructure();
        list >> childService >> childPath;
        list.endStructure();
        children.emplace_back(childService.toStdString(), childPath.path().toStdString());
    }
    list.endArray();
    for (const auto& [childService, childPath] : children) {
        if (nodes.size() >= kMostNodes) return;
        AccessibleNode node;
        node.service = childService;
        node.path = childPath;
        node.parent = parent;
        // A child may live on another connection than its parent, so its own service is asked. One
        // that does not answer is still added, with empty fields, and its children are still
        // tried.
        const QDBusMessage role = Call(*bus_, childService, childPath, kAccessible, "GetRoleName");
        if (Answered(role)) node.role = role.arguments().first().toString().toStdString();
        const QDBusMessage name =
            Call(*bus_, childService, childPath, "org.freedesktop.DBus.Properties", "Get",
                 {QString::fromLatin1(kAccessible), QStringLiteral("Name")});
        if (Answered(name)) {
            node.name = name.arguments().first().value<QDBusVariant>().variant().toString().toStdString();
        }
        nodes.push_back(node);
        ReadChildren(childService, childPath, static_cast<int>(nodes.size()) - 1, depth + 1, nodes);
    }
}

std::optional<QRect> AccessibleTree::Extents(const AccessibleNode& node) {
    if (bus_ == nullptr) return std::nullopt;
    // Coordinates of the screen (0), not of the window.
    const QDBusMessage reply = Call(*bus_, node.service, node.path, "org.a11y.atspi.Component",
                                    "GetExtents", {QVariant::fromValue(0u)});
    if (!Answered(reply)) return std::nullopt;
    const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    // A box without area, say 0 by 20, offers no point to click, so it counts as no place.
    if (width <= 0 || height <= 0) return std::nullopt;
    return QRect(x, y, width, height);
}
