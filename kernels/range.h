// A half-open range of rows or columns.
#pragma once

namespace qf {

/// The indices from `first` up to, but without, `last`: `for (int y : rows)`.
struct Range {
  int first = 0;
  int last = 0;

  struct Iterator {
    int index;
    int operator*() const { return index; }
    void operator++() { ++index; }
    bool operator!=(Iterator end) const { return index < end.index; }
  };

  Iterator begin() const { return {first}; }
  Iterator end() const { return {last}; }
  int size() const { return last - first; }
  bool empty() const { return last <= first; }
};

using Rows = Range;
using Columns = Range;

}  // namespace qf
