#pragma once
// Rows a renumber leaves under the old numbers without a word: the character columns of the tables
// it does not rewrite (a 门禁卡发放.持卡人 nobody told the tool about) that hold one of the numbers.
// The previews list them before, the success messages after a renumber. The database decides
// which rows hold a number (each column compared in its own collation with the numbers as
// literals), many columns to a statement, so that a thousand numbers cost a few round trips.
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "db/catalogue.h"

namespace db {
class Database;
}

namespace common {

// A column the renumber does not rewrite, with its rows under the numbers asked about.
struct Leftover {
  QString table;  // as the database check shows it: with its schema outside the default one
  QString column;
  qint64 rows = 0;  // never 0 in a result
};

struct Leftovers {
  std::vector<Leftover> columns;  // in the catalogue's order of tables and columns
  qint64 rows() const;
  // "门禁卡发放.持卡人 12行，外包人员登记.工号 3行"; a long list bounded as long lists are
  // (text::listedText), one column a line.
  QString list() const;
  // Before a renumber: "另有N行不会改：<list>" ("" when none).
  QString previewLine() const;
  // After one: "另有N行仍是原工号：<list>", or "其他表中没有留下原工号".
  QString doneLine() const;
};

// A column a renumber rewrites: its table (as its statements name it) and column.
using Rewritten = std::pair<QString, QString>;

// The character columns (char, varchar, nchar, nvarchar, text, ntext) of every base table of the
// catalogue that holds none of the rewritten columns (their tables resolved as the renumber's
// statements resolve them), each with its rows holding any of the numbers (the tables the renumber
// rewrites are left out whole: their other columns hold names and remarks, and reading them would
// scan the largest tables). One statement holds the counts of many columns
// (UNION ALL), each column's numbers an IN list, within the statement limits
// (kLiteralsPerStatement, kCharactersPerStatement). step(done, total) before each statement (the
// numbers each statement asks, summed); it may throw to stop. Throws db::DbError.
Leftovers leftovers(db::Database& database, const db::Catalogue& catalogue, const std::vector<Rewritten>& rewritten,
                    const QStringList& numbers, const std::function<void(int done, int total)>& step = {});
// The statements leftovers sends, in order (none for no numbers or no such column).
QStringList leftoverStatements(db::Database& database, const db::Catalogue& catalogue,
                               const std::vector<Rewritten>& rewritten, const QStringList& numbers);

}  // namespace common
