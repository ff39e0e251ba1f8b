#include "platform/qt/CommandActions.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include "platform/qt/CommandRouter.h"
#include "platform/qt/CommandTable.h"
#include "platform/qt/QtText.h"

namespace platform {

namespace {

// The property that tells a command's action from any other action in a menu.
constexpr const char* kCommandIdProperty = "korrinCommandId";

}  // namespace

CommandActions::CommandActions(CommandRouter& router, QObject* parent)
    : router_(router), parent_(parent) {}

CommandActions::~CommandActions() = default;

QAction* CommandActions::Find(uint32_t id) const {
    const auto found = actions_.find(id);
    return found != actions_.end() ? found->second : nullptr;
}

QAction* CommandActions::Action(uint32_t id) {
    if (QAction* existing = Find(id)) return existing;
    auto* action = new QAction(parent_);
    action->setProperty(kCommandIdProperty, QVariant::fromValue<uint>(id));
    const CommandPrompt prompt = CommandTable::Prompt(id);
    action->setStatusTip(ToQString(prompt.statusText));
    action->setToolTip(ToQString(prompt.toolTip.empty() ? prompt.statusText : prompt.toolTip));
    if (!prompt.toolTip.empty()) action->setText(ToQString(prompt.toolTip));
    // The command runs inside the trigger, as a menu command does; the action is the context, so
    // the connection dies with it.
    QObject::connect(action, &QAction::triggered, action, [this, id] { Run(id); });
    actions_.emplace(id, action);
    Apply(id, *action);
    return action;
}

void CommandActions::SetLabel(uint32_t id, std::string_view label) {
    QAction* action = Action(id);
    action->setText(ToQString(label));
    // A text the update sets stands over the label.
    Apply(id, *action);
}

std::vector<uint32_t> CommandActions::Ids() const {
    std::vector<uint32_t> ids;
    ids.reserve(actions_.size());
    for (const auto& entry : actions_) ids.push_back(entry.first);
    return ids;
}

void CommandActions::Apply(uint32_t id, QAction& action) {
    const CCmdUI state = router_.Update(id);
    action.setEnabled(state.IsEnabled());
    if (state.IsCheckable()) {
        action.setCheckable(true);
        action.setChecked(state.IsChecked());
    } else if (action.isCheckable()) {
        action.setChecked(false);
    }
    if (state.Text()) action.setText(ToQString(*state.Text()));
    action.setVisible(state.IsVisible());
}

void CommandActions::Update(uint32_t id) {
    if (QAction* action = Find(id)) Apply(id, *action);
}

void CommandActions::UpdateAll() {
    // The ids first: an update that makes an action must not disturb the walk.
    for (uint32_t id : Ids()) Update(id);
}

void CommandActions::UpdateMenu(const QMenu& menu) {
    for (QAction* action : menu.actions()) {
        const QVariant id = action->property(kCommandIdProperty);
        if (id.isValid() && Find(id.toUInt()) == action) Apply(id.toUInt(), *action);
    }
}

void CommandActions::WatchMenu(QMenu* menu) {
    QPointer<QMenu> guarded(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, guarded] {
        if (guarded) UpdateMenu(*guarded);
    });
}

bool CommandActions::Run(uint32_t id) {
    const bool ran = router_.Execute(id);
    UpdateAll();
    return ran;
}

}  // namespace platform
