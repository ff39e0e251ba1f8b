// Qt's side of the list benchmarks of bench_ui: a QTableView set up as our list windows show rows
// (whole rows selected, several at a time, no row header, fixed rows of the record list view's
// height, no word wrap), shown at 900 x 600, over a QStandardItemModel that the benchmark fills
// and sorts through a QSortFilterProxyModel, as a large Qt list does: a QStandardItemModel sorted
// in place takes quadratic time to free its items afterwards, minutes at a hundred thousand rows.
//
//   struct QtList : benchui::QtTable {
//       void Fill() { model = ...; sorted = ...; view->setModel(sorted.get()); ... }
//   };
#pragma once

#include <memory>

#include <QApplication>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include "ui/framework/lists/RecordListView.h"

namespace benchui {

struct QtTable {
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QSortFilterProxyModel> sorted;
    std::unique_ptr<QTableView> view;

    QtTable() {
        view = std::make_unique<QTableView>();
        view->resize(900, 600);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(CRecordListView::RowHeightFor(view->font()));
        view->setWordWrap(false);
        view->show();
        QApplication::processEvents();
    }

    ~QtTable() {
        // The view goes first; the model, never sorted itself, then frees its items in one pass.
        view.reset();
        sorted.reset();
        model.reset();
    }

    QtTable(const QtTable&) = delete;
    QtTable& operator=(const QtTable&) = delete;
};

}  // namespace benchui
