// The small pictures the defect list and the workbook draw in their rows, by the ids the lists
// use: 150 assigned to you, 164 new, 187 closed or done, 201 a defect in the workbook, 202 a
// reminder task, 242 new filter, 245 changed. Drawn in code, 12 pixels square; an id without a
// picture gives a null pixmap.
#pragma once

#include <QPixmap>

QPixmap ListIcon(int id);
