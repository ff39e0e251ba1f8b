// korrinweb's windows as a screen reader reads them: the accessibility tree (AT-SPI) that Qt
// publishes on a D-Bus bus, read by a test over the same bus.
//
//   AccessibilityBus bus;                                   // a dbus-daemon of the test's own
//   ASSERT_FALSE(bus.Address().empty()) << bus.Failure();
//   ScopedVariable session("DBUS_SESSION_BUS_ADDRESS", bus.Address());
//   ... start korrinweb, which takes this process's environment ...
//   AccessibleTree tree(bus.Address());
//   for (const AccessibleNode& node : tree.Read())
//       if (node.role == "column header") ...               // node.name is what it reads
//   std::optional<QRect> place = tree.Extents(node);        // on the screen, for a click
//   nodes = tree.ReadUntil(shows, 20000);                   // once shows(nodes) holds
//
// Why a bus of the test's own: a Qt program publishes its tree when the desktop's session bus
// has the accessibility bus service (org.a11y.Bus) and it says a screen reader is on; the
// service names the bus where the trees are published. Here one plain dbus-daemon, with no
// activatable services, is both: the test answers for org.a11y.Bus on it, from a thread of its
// own so that it answers while the test waits on the program, and names the same bus. No bus
// launcher, registry daemon or shared socket of the machine's takes part, so tests side by side
// do not meet. (AT_SPI_BUS_ADDRESS alone does not do: Qt 6.4 connects there but never starts
// publishing.) The daemon ends with the object.
//
// Every call on the bus waits at most five seconds; a node that does not answer reads as empty.
// Qt's D-Bus module needs a QCoreApplication; one is made for the process when the test program
// has none.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QRect>

#include "support/ForkedChild.h"
#include "support/TempDir.h"

class QDBusConnection;

class QThread;
class QDBusVirtualObject;

// A dbus-daemon of the test's own, its address read as it started, on which this process answers
// as the accessibility bus service.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // The address to connect to; empty when the daemon did not start.
    const std::string& Address() const { return address_; }
    std::string Failure() const { return failure_; }

private:
    TempDir folder_;
    std::string configuration_;
    ForkedChild daemon_;
    std::string address_;
    std::string failure_;
    std::unique_ptr<QThread> thread_;
    QDBusVirtualObject* service_ = nullptr;
};

// An environment variable of this process set for the object's life (the children started
// meanwhile take it), and taken away again.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

// One object of the tree.
struct AccessibleNode {
    std::string name;     // what a screen reader reads
    std::string role;     // AT-SPI's role name: "table", "column header", "cell", ...
    std::string service;  // the program's name on the bus
    std::string path;     // the object's path there
    int parent = -1;      // index of the parent in Read's answer; -1 for an application
};

// Every node's role and name, one a line, for a failure to show what was read.
std::string Listing(const std::vector<AccessibleNode>& nodes);
// The index of the first window frame whose name starts with prefix; -1 when none does.
int Frame(const std::vector<AccessibleNode>& nodes, const std::string& prefix);
// The first node of that role and name inside the node at index frame; nothing when none is.
std::optional<AccessibleNode> Inside(const std::vector<AccessibleNode>& nodes, int frame,
                                     const std::string& role, const std::string& name);

class AccessibleTree {
public:
    explicit AccessibleTree(const std::string& address);
    ~AccessibleTree();

    // Every object of every program on the bus, each parent before its children and children in
    // their order; empty when no program answers.
    std::vector<AccessibleNode> Read();
    // Reads the tree again and again until shows holds for what was read, or timeoutMs passed;
    // the last read. A program draws what a key or a click asked for in its own time, later on a
    // busy machine: a test waits for that state, not for the first change. Each look is a walk
    // of the tree, no sleep.
    std::vector<AccessibleNode> ReadUntil(
        const std::function<bool(const std::vector<AccessibleNode>&)>& shows, int timeoutMs);
    // Where node stands on the screen; nothing when it does not say.
    std::optional<QRect> Extents(const AccessibleNode& node);

private:
    void ReadChildren(const std::string& service, const std::string& path, int parent,
                      int depth, std::vector<AccessibleNode>& nodes);

    std::unique_ptr<QDBusConnection> bus_;
    std::string name_;
};
