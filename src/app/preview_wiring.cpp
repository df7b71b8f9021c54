#include "app/preview_wiring.h"

#include "gui/preview/preview_window.h"
#include "gui/batch/batch_window.h"
#include "gui/single/single_window.h"
#include "gui/widgets/shared_window.h"

namespace {

// The preview window for a window's session: a column found in another table can be added to that
// session's renumbers there, as the database check adds it.
void showPreview(session::Session& session, const QString& caption, const preview::Impact& impact,
                 const QString& script, const QString& fileName) {
  auto& w = widgets::shared_window::show<frm影响预览>();
  w.addTo = &session;
  w.显示(caption, impact, script, fileName);
}

}  // namespace

void connectSinglePreview(frm员工Kestrune& w) {
  QObject::connect(w.events, &SingleWindowEvents::previewReady, &w,
                   [&w](const QString& caption, const preview::Impact& impact, const QString& script,
                        const QString& fileName) { showPreview(w.session(), caption, impact, script, fileName); });
}

void connectBatchPreview(frm员工工号统一修改& w) {
  QObject::connect(w.events, &BatchWindowEvents::previewReady, &w,
                   [&w](const QString& caption, const preview::Impact& impact, const QString& script,
                        const QString& fileName) { showPreview(w.session(), caption, impact, script, fileName); });
}
