#pragma once
// What an operation's failure is: the database's (db::DbError, whose text is the database's own)
// or the program's; and how a database failure is told to the user.
#include <exception>

#include "db/database.h"

namespace common {

inline bool fromDatabase(const std::exception& e) { return dynamic_cast<const db::DbError*>(&e) != nullptr; }

// The user's sentence for a database failure whose cause the user can act on: what happened, that
// nothing was changed and what to do. Empty for any other failure (its text is the database's
// alone) and for a stop.
//   another program holds the database (a lock, a deadlock): "数据库正被其他程序使用，没有做任何修改，请稍后再试"
//   read-only: "数据库文件是只读的，没有做任何修改，请让管理员允许写入数据库后再试"
//   a missing table: "缺少表员工照片，没有做任何修改，请先运行数据库检查"
//   a foreign key: "外键约束阻止了修改，数据库没有任何修改；数据库检查列出这些约束"
//   a CHECK constraint: "检查约束CK_x阻止了修改，数据库没有任何修改；数据库检查列出这些约束"
QString leadOf(const db::DbError& e);
// "缺少表员工照片，没有做任何修改，请先运行数据库检查": a missing table, as the engine reports it or as
// a change's plan finds it in the catalogue.
QString missingTableText(const QString& table);

// The sentence before any other database failure: a read changes nothing, and a change that fails
// is rolled back whole.
inline const char16_t* kOtherFailure = u"数据库出错，没有做任何修改；请把下面数据库的说明告诉系统管理员";

// A database failure as a window shows it: the sentence the operation gave it (db::DbError::lead())
// or else leadOf's or kOtherFailure, a line break, then the database's text (the text alone for a
// failure whose own text is the user's sentence: a transaction the server ended).
QString shownText(const db::DbError& e);
// The same of any failure: shownText of a database failure, empty for the program's.
QString shownText(const std::exception& e);

}  // namespace common
