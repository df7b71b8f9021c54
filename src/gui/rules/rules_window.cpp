// The rule settings window: its frames and panels, what passes between the panels, and the load.
#include "gui/rules/rules_window.h"

#include "core/session/session.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>

#include "gui/rules/rule_categories_panel.h"
#include "gui/rules/rule_list_panel.h"
#include "gui/rules/rule_rows_panel.h"

using rules::ui::RuleCategoriesPanel;
using rules::ui::RuleListPanel;
using rules::ui::RuleRowsPanel;

namespace {

// A frame of the window at its place, made before the panels that fill it.
QGroupBox* frame(QWidget* window, const QString& caption, const QRect& place) {
  auto* f = new QGroupBox(caption, window);
  f->setGeometry(place);
  return f;
}

}  // namespace

frm工号规则设置::frm工号规则设置(session::Session& session, QWidget* parent)
    : QWidget(parent),
      Frame2(frame(this, QStringLiteral("编码类别"), {8, 8, 310, 604})),
      Frame1(frame(this, QStringLiteral("编号规则明细"), {326, 8, 666, 604})),
      session_(session),
      rules_(new RuleListPanel(session_, Frame2, Label1)),
      categories_(new RuleCategoriesPanel(session_, Frame2, Label1)),
      rows_(new RuleRowsPanel(session_, Frame1, Label1)) {
  setWindowTitle(QStringLiteral("工号编号规则设置"));
  setFixedSize(1000, 620);
  Frame1->setEnabled(false);
  // The choosers open over the whole window, above both frames.
  categories_->buildChooser(this, Label1);
  rows_->buildChooser(this, Label1);
  connectPanels();
  loadWindow();
}

frm工号规则设置::~frm工号规则设置() = default;

void frm工号规则设置::connectPanels() {
  // The rules panel asks for the chosen layout; the rows panel for the pattern, the code and the
  // stored layout of the shown rule, and tells when it stored another layout.
  rules_->selectedLayout = [this] { return rows_->selectedLayout(); };
  rows_->patternText = [this] { return Text1->text(); };
  rows_->categoryCodeText = [this] { return Text3->text(); };
  rows_->storedLayout = [this] { return rules_->storedLayout(); };
  rows_->layoutStored = [this](int code) { rules_->setStoredLayout(code); };

  rules_->shown = [this](const RuleListPanel::Shown& rule) {
    categories_->hideChooser();
    rows_->hidePopups();
    // A rule sharing its code with rule "0" owns no categories or rows: nothing may be added to it.
    categories_->showRule(rule.ref, rule.view.categories, !rule.view.sharesCode);
    rows_->showRule(rule.ref, rule.view.sharesCode, rule.layout, rule.view.rows);
    Frame1->setEnabled(true);
  };
  rules_->added = [this](const rules::RuleRef& rule) {
    Frame1->setEnabled(true);
    categories_->setRule(rule);
    rows_->setRule(rule);
  };
  auto noRule = [this] {
    rows_->clearRule();
    Frame1->setEnabled(false);
    categories_->clearRule();
  };
  rules_->newStarted = noRule;
  rules_->deleted = [this, noRule] {
    noRule();
    // The deleted rule's categories belong to no rule now.
    categories_->loadFree();
  };
}

void frm工号规则设置::loadWindow() {
  // Each list reports its own database failure and the window stays usable.
  rows_->loadDepartmentTree();
  categories_->loadFree();
  rules_->load();
  rows_->loadPositionList();
  rows_->startEmpty();
}

void frm工号规则设置::closeEvent(QCloseEvent* event) {
  if (!rows_->mayClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

const QMap<QString, frm工号规则设置::RuleEntry>& frm工号规则设置::ruleEntries() const { return rules_->entries(); }

bool frm工号规则设置::suppressLayoutPrompt() const { return rows_->suppressLayoutPrompt(); }

const std::vector<frm工号规则设置::DepartmentRow>& frm工号规则设置::departmentRows() const {
  return rows_->departments();
}

void frm工号规则设置::列表(const QString& categoryCode) { rows_->listRows(categoryCode); }

QString frm工号规则设置::获取部门名称(const QString& number) const { return rows_->departmentName(number); }

QString frm工号规则设置::获取岗位名称(const QString& number) const { return rows_->positionName(number); }

void frm工号规则设置::员工类别列表() { categories_->loadFree(); }

void frm工号规则设置::LoadDepartmentTree() { rows_->loadDepartmentTree(); }

void frm工号规则设置::AddDepartmentChildren(const QString& parentNumber) { rows_->addDepartmentChildren(parentNumber); }

int frm工号规则设置::selectedLayout() const { return rows_->selectedLayout(); }
