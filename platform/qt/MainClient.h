// The main frame's client area: the part of the main window below its tool bar and above its
// status bar, where the child windows live. Dialogs are centred over it.
//
//   platform::SetMainClient(mdiArea);            // the main frame, once made
//   platform::CenterInMainClient(*dialog);       // before the dialog shows
//
// The area is watched, not owned: once its widget is destroyed there is none.
#pragma once

#include <QWidget>

namespace platform {

// Names the main client area; null for none.
void SetMainClient(QWidget* client);

// The main client area; null when none is named or it was destroyed.
QWidget* MainClient();

// Centres window over the main client area, then moves it where needed to keep it inside that
// area (a window larger than the area keeps its top-left corner in it). With no main client area,
// the primary screen's available area stands in. The window's size is its frame's once it is
// shown, else its own.
void CenterInMainClient(QWidget& window);

}  // namespace platform
