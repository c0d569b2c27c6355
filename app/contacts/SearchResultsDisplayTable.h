#pragma once

#include <QRect>
#include <QtGlobal>

// What the contact search needs of the completion table that shows its results: which row
// the user has selected, so that rows up to it stay in place while results arrive.
class SearchResultsDisplayTable {
public:
    virtual ~SearchResultsDisplayTable() = default;
    // The selected row; -1 for none. It may lie beyond the rows the search has now.
    virtual qsizetype selectedRow() const = 0;
    // For the trace of the row count: the table's columns and its frame in its window.
    virtual int numberOfColumns() const { return 1; }
    virtual QRect frame() const { return {}; }
};
