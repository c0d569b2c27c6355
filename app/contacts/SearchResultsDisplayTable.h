#pragma once

#include <QtGlobal>

// What the contact search needs of the completion table that shows its results: which row
// the user has selected, so that rows up to it stay in place while results arrive.
class SearchResultsDisplayTable {
public:
    virtual ~SearchResultsDisplayTable() = default;
    // The selected row; -1 for none. It may lie beyond the rows the search has now.
    virtual qsizetype selectedRow() const = 0;
};
