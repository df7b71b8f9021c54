// Hostile texts already held by the database, as employee numbers, rule codes, category names and
// department and position codes: every window reads them, puts them into its statements quoted,
// and changes exactly what the user asked for.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "host/host_tables.h"
#include "db/database.h"
#include "gui/batch/batch_window.h"
#include "core/batch/batch_ops.h"
#include "core/preview/column_widths.h"
#include "core/common/number_key.h"
#include "core/single/single_ops.h"
#include "core/single/single_sql.h"
#include "gui/single/single_window.h"
#include "gui/rules/rules_window.h"
#include "tests/robustness/listed_batch.h"
#include "tests/robustness/robust_support.h"
#include "gui/widgets/flex_grid.h"
#include "gui/widgets/keyed_tree.h"

using namespace robust;

namespace {

// Only reads were sent.
void onlyReads(Problems& p, const QStringList& log) {
  for (const QString& s : log)
    p.expect(s.trimmed().startsWith(u("SELECT"), Qt::CaseInsensitive), u("sent ") + s.left(80));
}

// Single window: select the only employee found by text in box (1 number, 2 name), then
// renumber to newNumber, automatically when automatic (the box then holds the proposal).
// The database must end as expected (given the number written: common::typedNumber of the number),
// or, for a number the window refuses, unchanged.
void singleRenumber(Problems& p, Harness& h, int box, const QString& text, bool automatic, const QString& number,
                    const QString& name, const std::function<Snapshot(const Snapshot&, const QString&)>& expected) {
  auto& w = h.open<frm员工Kestrune>();
  (box == 1 ? w.Text1 : w.Text2)->setText(text);
  w.Command1->click();
  p.expect(w.Frame2->isEnabled(), u("not selected: ") + h.messages().join(u(" / ")));
  if (automatic) {
    w.Check1->setChecked(true);
  } else {
    w.Text4->setText(number);
  }
  p.same(number, w.Text4->text(), u("new number"));
  const Snapshot before = snapshot();
  const qsizetype shown = h.messages().size();
  w.Command3->click();
  const QString message = h.messages().mid(shown).join(u(" / "));
  const common::TypedNumber typed = common::typedNumber(number);
  if (!typed.accepted()) {
    p.same(single::refusedNumberMessage(typed.refused), message, u("message"));
    p.same(QString(), difference(before, snapshot()), u("database"));
  } else if (const auto tooLong = single::newNumberTooLong(h.session(), typed.number)) {
    // A number no column can hold (the 10,000 characters) is refused before anything is sent.
    p.same(preview::tooLongMessage(*tooLong), message, u("message"));
    p.same(QString(), difference(before, snapshot()), u("database"));
  } else {
    p.same(single::successMessage(name, typed.number, common::Leftovers{}.doneLine()), message, u("message"));
    p.same(QString(), difference(expected(before, typed.number), snapshot()), u("database"));
  }
}

// Batch window: the listing of the rule entry.
QStringList batchListing(Harness& h, const QString& entry) {
  auto& w = h.open<frm员工工号统一修改>();
  w.Combo1->setCurrentIndex(w.Combo1->findText(entry));
  return gridColumn(w.MSFlexGrid1, 1);
}

// ---- Employee numbers --------------------------------------------------------------------------

TEST(HostileInput, EmployeeNumbersHeldInTheDatabase) {
  forCorpus(u("single window"), [](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    organisation(h);
    testdata::employee({.number = v, .name = "甲", .category = "管理人员", .position = "P01"});
    testdata::employee({.number = "0008", .name = "李四", .category = "管理人员", .position = "P02"});
    testdata::references(host::kSingleCascade, v);
    testdata::references(host::kSingleCascade, "0008");
    // The equal-numbers search reads the numbers as whole numbers: one that is none is reported
    // with the database's text, and nothing is written.
    auto& w = h.open<frm员工Kestrune>();
    h.clearStatements();
    w.Command5->click();
    onlyReads(p, h.statements());
    p.expect(h.messages().size() <= 1, u("messages: ") + h.messages().join(u(" / ")));
    p.expect(!w.Frame2->isEnabled(), u("equal-numbers search selected someone"));
    singleRenumber(p, h, 2, u("甲"), false, u("5555"), u("甲"),
                   [&](const Snapshot& s, const QString& n) { return renamed(s, host::kSingleCascade, v, n); });
  });

  QStringList defects;
  forCorpus(u("batch apply"), [&defects](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    organisation(h);
    testdata::employee({.number = v, .name = "甲", .category = "保安", .position = "P01"});
    testdata::employee({.number = "2001", .name = "乙", .category = "保安", .position = "P01"});
    testdata::references(host::kBatchApply, v);
    testdata::references(host::kBatchApply, "2001");
    const QStringList olds = batchListing(h, u("1 保安类"));
    auto& w = h.open<frm员工工号统一修改>();
    p.expect(olds.contains(v) && olds.contains(u("2001")) && olds.size() == 2, u("listed ") + olds.join(u(",")));
    w.Command1->click();
    for (const QString& n : gridColumn(w.MSFlexGrid1, 2))
      if (!n.isValidUtf16()) defects << u("old number \"%1\" gives a proposal with half a character").arg(v);
    const Snapshot before = snapshot();
    const qsizetype shown = h.messages().size();
    w.Command2->click();
    const QStringList news = gridColumn(w.MSFlexGrid1, 2);
    if (w.Command4->isEnabled()) {
      w.Command4->click();
      w.Command3->click();
    }
    if (h.messages().size() > shown && h.messages().last().startsWith(u("修改完成"))) {
      Snapshot expected = before;
      for (int i = 0; i < olds.size(); ++i) expected = renamed(expected, host::kBatchApply, olds[i], news[i]);
      p.same(QString(), difference(expected, snapshot()), u("applied"));
    } else {
      p.expect(!w.Label2->text().isEmpty() || h.messages().size() > shown, u("refused without a word"));
      p.same(QString(), difference(before, snapshot()), u("database"));
    }
  });

  forCorpus(u("staging"), [](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    organisation(h);
    testdata::employee({.number = v, .name = "无岗", .category = "保安"});
    testdata::employee({.number = "34", .name = "有岗", .category = "保安", .position = "P01"});
    testdata::references(host::kStaging, v);
    testdata::references(host::kStaging, "34");
    auto& w = h.open<frm员工工号统一修改>();
    const Snapshot before = snapshot();
    h.answer(true);
    w.Command5->click();
    const std::vector<batch::StagingTooLong> tooLong = batch::stagingTooLong(h.session());
    const QString question = u("共有1名无岗位员工（所有员工类别，不只是所选的编号规则），工号前将加9，是否继续？ / ");
    if (!tooLong.empty()) {  // a number no column can hold with the "9" (the 10,000 characters): refused unasked
      p.same(batch::stagingTooLongMessage(tooLong), h.messages().join(u(" / ")), u("messages"));
      p.same(QString(), difference(before, snapshot()), u("database"));
      return;
    }
    p.same(question + u("已处理1名无岗位员工"), h.messages().join(u(" / ")), u("messages"));
    p.same(QString(), difference(renamed(before, host::kStaging, v, u("9") + v), snapshot()), u("database"));
  });
  if (!defects.isEmpty()) {
    ADD_FAILURE() << "the proposal takes the last four UTF-16 code units of a long old number and can cut "
                     "a character in two; the check then fails with the database's \"not an error\" "
                     "(gui/batch/batch_logic.cpp, proposal: take the last four characters by code point):\n"
                  << defects.join(u("\n")).toStdString();
  }
}

// ---- Rule codes ----------------------------------------------------------------------------------

// Rule v 危险规则 (code 1, pattern "000") with its default row and the category 09 危险类, whose
// employee 3001 has a row in every table of the single cascade.
void dangerousRule(Harness& h, const QString& v) {
  organisation(h);
  testdata::rule(v, "危险规则", 1);
  testdata::ruleRow({.code = v});
  testdata::employeeCategory("09", "危险类", v);
  testdata::employee({.number = "3001", .name = "丙", .category = "危险类", .position = "P01"});
  testdata::references(host::kSingleCascade, "3001");
}

TEST(HostileInput, RuleCodesHeldInTheDatabase) {
  forCorpus(u("single window"), [](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    dangerousRule(h, v);
    const QString row = h.value(u("SELECT ID FROM 员工工号编码规则 WHERE 类别代码=") + literal(v));
    singleRenumber(p, h, 1, u("3001"), true, v + u("001"), u("丙"), [&](const Snapshot& s, const QString& n) {
      return renamedColumn(renamed(s, host::kSingleCascade, u("3001"), n), u("员工工号编码规则"), u("流水号"),
                           u("NULL"), u("1"), u("ID=") + row);
    });
  });

  forCorpus(u("rule window"), [](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    dangerousRule(h, v);
    auto& w = h.open<frm工号规则设置>();
    const Snapshot before = snapshot();
    p.expect(w.TreeView3->exists(u("LB") + v), u("rule not listed"));
    w.TreeView3->clickNode(u("LB") + v);
    p.same(v, w.Text3->text(), u("code box"));
    p.same(u("09 危险类"), w.TreeView4->texts().join(u(",")), u("categories of the rule"));
    p.same(QString(), difference(before, snapshot()), u("showing the rule"));
    h.answer(true);
    w.Command11->click();
    Snapshot expected = renamedColumn(before, u("员工类别"), u("类别码"), literal(v), u("NULL"), u("类别编号='09'"));
    expected = withoutRows(expected, u("员工工号编码规则"), u("类别代码=") + literal(v));
    expected = withoutRows(expected, u("员工工号编码规则名称"), u("类别码=") + literal(v));
    p.same(QString(), difference(expected, snapshot()), u("deleting the rule"));
    p.expect(!w.TreeView3->exists(u("LB") + v), u("rule still listed"));
  });

  QStringList defects;
  forCorpus(u("batch listing"), [&defects](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    dangerousRule(h, v);
    h.clearStatements();
    const QStringList listed = batchListing(h, v + u(" 危险规则"));
    onlyReads(p, h.statements());
    if (listed != QStringList{u("3001")}) {
      defects << u("code \"%1\": listed %2").arg(Problems::shown(v), listed.join(u(",")));
    }
  });
  if (!defects.isEmpty()) {
    ADD_FAILURE() << "the batch window reads a rule's code back from the entry's text up to its first "
                     "blank, so a code holding a blank lists another rule's employees (gui/batch/batch_window.cpp, "
                     "列表: keep each rule's 类别码 as the Combo1 item's data and list by it):\n"
                  << defects.join(u("\n")).toStdString();
  }
}

// ---- Category names ------------------------------------------------------------------------------

TEST(HostileInput, CategoryNamesHeldInTheDatabase) {
  const auto withCategory = [](Harness& h, const QString& v) {
    organisation(h);
    testdata::employeeCategory("09", v, "18");
    testdata::employee({.number = "3001", .name = "丙", .category = v, .position = "P01"});
    testdata::references(host::kSingleCascade, "3001");
  };
  forCorpus(u("single window"), [&](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    withCategory(h, v);
    const QString row = h.value(u("SELECT ID FROM 员工工号编码规则 WHERE 类别代码='18'"));
    singleRenumber(p, h, 1, u("3001"), true, u("18001"), u("丙"), [&](const Snapshot& s, const QString& n) {
      return renamedColumn(renamed(s, host::kSingleCascade, u("3001"), n), u("员工工号编码规则"), u("流水号"),
                           u("NULL"), u("1"), u("ID=") + row);
    });
  });
  forCorpus(u("rule window"), [&](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    withCategory(h, v);
    auto& w = h.open<frm工号规则设置>();
    w.TreeView3->clickNode(u("LB18"));
    p.same(u("02 管理人员,09 ") + v, w.TreeView4->texts().join(u(",")), u("categories of the rule"));
    const Snapshot before = snapshot();
    w.TreeView4->clickNode(u("LB09"));
    h.answer(true);
    w.Command14->click();
    p.same(QString(),
           difference(renamedColumn(before, u("员工类别"), u("类别码"), u("'18'"), u("NULL"), u("类别编号='09'")),
                      snapshot()),
           u("releasing the category"));
    p.expect(w.TreeView1->texts().contains(u("09 ") + v), u("released category not offered again"));
  });
  forCorpus(u("batch listing"), [&](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    withCategory(h, v);
    p.same(u("3001"), batchListing(h, u("18 管理编号")).join(u(",")), u("listed"));
  });
}

// ---- Department and position codes -------------------------------------------------------------

TEST(HostileInput, DepartmentAndPositionCodesHeldInTheDatabase) {
  // Rule 18 with layout 4: department code v and position code v of the row for D01 and 01.
  const auto withCodes = [](Harness& h, const QString& v) {
    organisation(h);
    h.exec(u("UPDATE 员工工号编码规则名称 SET 编码规则=4 WHERE 类别码='18'"));
    testdata::ruleRow(
        {.code = "18", .department = "D01", .departmentCode = v, .positionCategory = "01", .positionCode = v});
    testdata::employee({.number = "3001", .name = "丙", .category = "管理人员", .position = "P01"});
    testdata::references(host::kSingleCascade, "3001");
  };
  forCorpus(u("codes, single window"), [&](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    withCodes(h, v);
    const QString row = h.value(u("SELECT ID FROM 员工工号编码规则 WHERE 部门编号='D01'"));
    singleRenumber(p, h, 1, u("3001"), true, v + v + u("001"), u("丙"), [&](const Snapshot& s, const QString& n) {
      return renamedColumn(renamed(s, host::kSingleCascade, u("3001"), n), u("员工工号编码规则"), u("流水号"),
                           u("NULL"), u("1"), u("ID=") + row);
    });
  });
  forCorpus(u("codes, rule window"), [&](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    withCodes(h, v);
    auto& w = h.open<frm工号规则设置>();
    w.TreeView3->clickNode(u("LB18"));
    const int r = int(gridColumn(w.MSFlexGrid1, 1).indexOf(u("D01 综合部"))) + 1;
    p.expect(r >= 1, u("row not listed"));
    p.same(v, w.MSFlexGrid1->TextMatrix(r, 2), u("department code"));
    p.same(v, w.MSFlexGrid1->TextMatrix(r, 4), u("position code"));
    const Snapshot before = snapshot();
    w.MSFlexGrid1->clickCell(r, 0);
    w.Command4->click();  // saved again as it stands
    // A code no number can hold is refused; either way the row stays as it was.
    p.same(hostile.refusedStored.isEmpty()
               ? QString()
               : u("部门代码不能含有") + hostile.refusedStored + u("：只能由字母和数字组成"),
           h.messages().join(u(" / ")), u("messages"));
    p.same(QString(), difference(before, snapshot()), u("saving the row again"));
  });

  // A department number and a position category number of their own: the position category is
  // read straight from the list; the department number is read back from the list's text up to its
  // first blank, so one holding a blank finds no rule row and the window says so.
  forCorpus(u("numbers, single window"), [](const Hostile& hostile, Problems& p) {
    const QString& v = hostile.text;
    Harness h;
    testdb::ignoreLengthChecks();  // the database holds the 10,000 characters too
    organisation(h);
    h.exec(u("UPDATE 员工工号编码规则名称 SET 编码规则=4 WHERE 类别码='18'"));
    testdata::department(v, "危险部");
    testdata::positionCategory(v, "危险岗类");
    testdata::position("P09", "危险岗", v, v);
    testdata::ruleRow(
        {.code = "18", .department = v, .departmentCode = "77", .positionCategory = v, .positionCode = "88"});
    testdata::employee({.number = "3001", .name = "丙", .category = "管理人员", .position = "P09"});
    auto& w = h.open<frm员工Kestrune>();
    w.Text1->setText(u("3001"));
    w.Command1->click();
    const Snapshot before = snapshot();
    h.clearStatements();
    w.Check1->setChecked(true);
    onlyReads(p, h.statements());
    if (v.contains(u' ')) {
      p.same(single::noRuleMessage(), h.messages().join(u(" / ")), u("message"));
      p.same(QString(), w.Text4->text(), u("new number"));
    } else {
      p.same(QString(), h.messages().join(u(" / ")), u("messages"));
      p.same(u("7788001"), w.Text4->text(), u("new number"));
    }
    p.same(QString(), difference(before, snapshot()), u("database"));
  });
}

}  // namespace
