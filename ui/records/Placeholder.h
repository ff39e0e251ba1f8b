// ReplacePlaceholder: a record window's page puts a control of its own where its template holds a
// blank one (a history table, folder tabs, a spin box), in the blank's place and under its id, so
// that geometry and lookups by id find it as they found the blank.
//
//   history_ = ReplacePlaceholder(page, kIdHistory, new CDefectEventTable);
//
// GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

// Puts widget where the page's control id stands and deletes that control; widget unplaced when
// the page has no such control. Answers widget.
template <typename Widget>
Widget* ReplacePlaceholder(QWidget* page, int id, Widget* widget) {
    QWidget* blank = page->findChild<QWidget*>(QString::number(id));
    if (blank == nullptr) return widget;
    widget->setParent(blank->parentWidget());
    widget->setGeometry(blank->geometry());
    widget->setObjectName(QString::number(id));
    widget->show();
    delete blank;
    return widget;
}
