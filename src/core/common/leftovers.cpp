#include "core/common/leftovers.h"

#include <QSet>
#include <algorithm>
#include <limits>

#include "db/database.h"
#include "text/listing.h"
#include "core/common/holders.h"

namespace common {

namespace {

struct Searched {
  const db::CatalogueTable* table;
  const db::CatalogueColumn* column;
};

// "SELECT 3 AS 列, COUNT(*) AS 行数 FROM [t] WHERE [c] IN ('0013', '0020') HAVING COUNT(*) > 0":
// the column on the left, so that it is compared under its own collation.
QString countSql(db::Database& database, const Searched& s, qsizetype place, const QString& inList) {
  return QStringLiteral("SELECT %1 AS 列, COUNT(*) AS 行数 FROM %2 WHERE %3 IN (%4) HAVING COUNT(*) > 0")
      .arg(place)
      .arg(db::Catalogue::qualifiedName(*s.table),
           db::comparedColumn(database, *s.column, db::quotedName(s.column->name)), inList);
}

}  // namespace

qint64 Leftovers::rows() const {
  qint64 n = 0;
  for (const Leftover& l : columns) n += l.rows;
  return n;
}

QString Leftovers::list() const {
  QStringList items;
  for (const Leftover& l : columns) items << QStringLiteral("%1.%2 %3行").arg(l.table, l.column).arg(l.rows);
  if (items.size() <= text::kListLines) return items.join(QStringLiteral("，"));
  return text::listedText(QString(), items, QString()).trimmed();
}

QString Leftovers::previewLine() const {
  if (columns.empty()) return QString();
  return QStringLiteral("另有%1行不会改：").arg(rows()) + list();
}

QString Leftovers::doneLine() const {
  if (columns.empty()) return QStringLiteral("其他表中没有留下原工号");
  return QStringLiteral("另有%1行仍是原工号：").arg(rows()) + list();
}

namespace {

// The statements of a search and the columns their places name.
struct Query {
  std::vector<Searched> searched;
  std::vector<std::pair<QString, int>> statements;  // a statement and how many numbers it asks
};

Query query(db::Database& database, const db::Catalogue& catalogue, const std::vector<Rewritten>& rewritten,
            const QStringList& numbers) {
  Query q;
  // A table the renumber rewrites is left out whole: its other columns are the tool's own business
  // (names, remarks), and reading them would scan the largest tables of the database.
  QSet<const db::CatalogueTable*> skipped;
  for (const auto& [table, column] : rewritten)
    if (const db::CatalogueTable* t = catalogue.find(table)) skipped.insert(t);
  for (const db::CatalogueTable& t : catalogue.tables)
    if (!skipped.contains(&t))
      for (const db::CatalogueColumn& c : t.columns)
        if (c.character()) q.searched.push_back({&t, &c});
  QStringList literals;  // every number once, quoted as the renumber's statements quote it
  QSet<QString> seen;
  for (const QString& n : numbers)
    if (!seen.contains(n)) {
      seen.insert(n);
      literals << db::sqlQuote(n);
    }
  if (q.searched.empty() || literals.isEmpty()) return q;
  // Slices of the numbers whose IN list goes to every column of a statement: as many numbers as
  // keep all columns in one statement, a few hundred at least.
  const qsizetype columns = qsizetype(q.searched.size());
  const qsizetype perSlice = std::max<qsizetype>(std::min<qsizetype>(literals.size(), 500),
                                                 kLiteralsPerStatement / std::max<qsizetype>(1, columns) - 2);
  const auto numberSlices = slices(
      literals.size(), {0, 0},
      [&](qsizetype i) {
        return StatementSize{1, literals[i].size() + 2};
      },
      perSlice);
  for (const auto& [from, to] : numberSlices) {
    const QString inList = literals.mid(from, to - from).join(QStringLiteral(", "));
    QStringList parts;
    StatementSize held;
    for (qsizetype k = 0; k < columns; ++k) {
      const QString part = countSql(database, q.searched[std::size_t(k)], k, inList);
      // The numbers, the column's place and the 0 of HAVING; and " UNION ALL ".
      const StatementSize size{to - from + 2, part.size() + 11};
      if (!parts.isEmpty() && (held.literals + size.literals > kLiteralsPerStatement ||
                               held.characters + size.characters > kCharactersPerStatement)) {
        q.statements.emplace_back(parts.join(QStringLiteral(" UNION ALL ")), int(to - from));
        parts.clear();
        held = {};
      }
      parts << part;
      held.literals += size.literals;
      held.characters += size.characters;
    }
    q.statements.emplace_back(parts.join(QStringLiteral(" UNION ALL ")), int(to - from));
  }
  return q;
}

}  // namespace

QStringList leftoverStatements(db::Database& database, const db::Catalogue& catalogue,
                               const std::vector<Rewritten>& rewritten, const QStringList& numbers) {
  QStringList out;
  for (const auto& [sql, asked] : query(database, catalogue, rewritten, numbers).statements) out << sql;
  return out;
}

Leftovers leftovers(db::Database& database, const db::Catalogue& catalogue, const std::vector<Rewritten>& rewritten,
                    const QStringList& numbers, const std::function<void(int done, int total)>& step) {
  Leftovers out;
  const Query q = query(database, catalogue, rewritten, numbers);
  const std::vector<Searched>& searched = q.searched;
  const qsizetype columns = qsizetype(searched.size());
  qsizetype asked = 0;
  for (const auto& st : q.statements) asked += st.second;
  const int total = int(std::min<qint64>(std::numeric_limits<int>::max(), qint64(asked)));
  std::vector<qint64> rows(searched.size(), 0);
  int done = 0;
  for (const auto& [sql, n] : q.statements) {
    if (step) step(std::min(done, total), total);
    for (db::Recordset rs = database.open(sql); !rs.eof(); rs.moveNext()) {
      const qsizetype k = rs.field(QStringLiteral("列")).toLongLong();
      if (k >= 0 && k < columns) rows[std::size_t(k)] += rs.field(QStringLiteral("行数")).toLongLong();
    }
    done += n;
  }
  for (std::size_t k = 0; k < searched.size(); ++k)
    if (rows[k] > 0)
      out.columns.push_back({catalogue.shownName(*searched[k].table), searched[k].column->name, rows[k]});
  return out;
}

}  // namespace common
