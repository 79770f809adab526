// The records a legacy .xls reader child hands back, read in the parent.
// Apart for the fuzz target: the child may write anything.
#pragma once
#include <memory>
#include <string>

#include "workbook/workbook.h"

namespace wb {

// 'S' name, 'C' row column text (32-bit lengths and numbers), 'E' at the end.
std::unique_ptr<Workbook> BookFromXlsRecords(const std::string &records, std::string *error);

}  // namespace wb
