// Rows the renumber leaves under the old numbers in columns it does not know (a column added to a
// table it does not rewrite, a table of the host's own): the previews and the dry run name them, the success
// messages say what stays; and the apply first asks how much it changes.
#include <gtest/gtest.h>

#include "core/batch/batch_ops.h"
#include "core/batch/batch_preview.h"
#include "core/session/session.h"
#include "core/single/single_preview.h"
#include "gui/preview/preview_window.h"

#include <QComboBox>
#include <QPushButton>
#include "tests/support/batch_fixture.h"

using namespace batch;

namespace {

// Employees 1001 and 1002; 职能部门new has a column 经办人 the tool does not know, and 门禁卡发放 is a
// table it does not know: 经办人 holds 1001 once, 持卡人 holds 1001 twice and 1002 once.
class Leftovers : public BatchData {
 protected:
  session::Session& session = h.session();
  const Rows rows{{u"1001"_s, u"11001"_s}, {u"1002"_s, u"11002"_s}};

  void SetUp() override {
    BatchData::SetUp();
    addListed({u"1001"_s, u"1002"_s});
    testdata::references(host::kBatchApply, u"1001"_s);
    h.exec(u"ALTER TABLE 职能部门new ADD 经办人 nvarchar(20)"_s);
    h.exec(u"UPDATE 职能部门new SET 经办人='1001' WHERE 职能部门编号='D01'"_s);
    h.exec(u"CREATE TABLE 门禁卡发放 (ID int IDENTITY PRIMARY KEY, 持卡人 nvarchar(20), 备注 text)"_s);
    h.exec(
        u"INSERT INTO 门禁卡发放 (持卡人, 备注) VALUES ('1001', '丢失补办') INSERT INTO 门禁卡发放 (持卡人) VALUES "
        u"('1001') "
        "INSERT INTO 门禁卡发放 (持卡人) VALUES ('1002') INSERT INTO 门禁卡发放 (持卡人) VALUES ('10011')"_s);
  }
};

TEST_F(Leftovers, PreviewsDryRunAndSuccessNameTheRowsLeftBehind) {
  const ApplyPreview batchPreview = previewApply(session, rows, {});
  ASSERT_EQ(batchPreview.status, ApplyPreview::Status::Ready);
  EXPECT_EQ(batchPreview.impact.leftovers.previewLine(),
            u"另有4行不会改：职能部门new.经办人 1行，门禁卡发放.持卡人 3行"_s);

  const single::RenumberPreview one = single::previewRenumber(session, u"1001"_s, u"3001"_s, std::nullopt, {});
  ASSERT_EQ(one.status, single::RenumberPreview::Status::Ready);
  const QString line = u"另有3行不会改：职能部门new.经办人 1行，门禁卡发放.持卡人 2行"_s;
  EXPECT_EQ(one.impact.leftovers.previewLine(), line);
  // What --dry-run prints.
  EXPECT_TRUE(preview::table(one.impact).endsWith(line + u'\n')) << preview::table(one.impact).toStdString();

  // The apply first asks how much it changes, the rows counted as the preview counts them.
  const ApplyPlan plan = planApply(session, rows);
  ASSERT_TRUE(plan.ready());
  ASSERT_FALSE(plan.questions.empty());
  EXPECT_EQ(plan.questions[0].text, u"将修改2名员工的工号，共%1行记录，是否继续？"_s.arg(batchPreview.impact.totalOld));

  ASSERT_TRUE(applyRows(session, rows).applied());
  EXPECT_EQ(session.leftovers({u"1001"_s, u"1002"_s}).doneLine(),
            u"另有4行仍是原工号：职能部门new.经办人 1行，门禁卡发放.持卡人 3行"_s);
  EXPECT_EQ(session.leftovers({u"11001"_s}).doneLine(), u"其他表中没有留下原工号"_s);
  // A search that fails after the renumber says so; the renumber is done all the same.
  h.exec(u"DROP TABLE 门禁卡发放"_s);  // the catalogue kept for the connection still names it
  EXPECT_EQ(session.leftoversAfter({u"1001"_s}), u"未能查看其他表中是否留下原工号：no such table: 门禁卡发放"_s);
}

// The preview window offers a found column to the renumber; once added it is rewritten, no longer
// left behind.
TEST_F(Leftovers, ThePreviewWindowAddsAFoundColumnToTheRenumber) {
  frm影响预览 v;
  v.addTo = &session;
  v.显示(u"预览"_s, previewApply(session, rows, {}).impact, QString(), u"x.sql"_s);
  ASSERT_EQ(v.Combo1->count(), 2);
  EXPECT_EQ(v.Combo1->itemText(1), u"门禁卡发放.持卡人 3行"_s);
  v.Combo1->setCurrentIndex(1);
  v.Command3->click();
  EXPECT_EQ(h.messages().last(), u"门禁卡发放.持卡人已加入修改列表，每次修改工号时一并改写；请重新预览"_s);
  EXPECT_EQ(v.Combo1->count(), 1);
  const ApplyPreview again = previewApply(session, rows, {});
  EXPECT_EQ(again.impact.leftovers.previewLine(), u"另有1行不会改：职能部门new.经办人 1行"_s);
  EXPECT_EQ(again.impact.columns.back().column.table, u"门禁卡发放"_s);
}

}  // namespace
