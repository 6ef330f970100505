// The generic Qt application host.
#include "platform/qt/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

namespace platform {

namespace {

// Answers the program's modal requests with Qt dialogs, translating between its enums and UTF-8
// strings and Qt's types. A message box maps icon and buttons in, blocks in exec(), and maps the
// pressed button back to a result code. The file prompt builds a dialog from the request, passes a
// name to save through the default-suffix rule and asks its own overwrite question through the
// message box. The wait cursor rests on one depth counter, so begin and end calls must be paired.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QMessageBox::Icon box_icon(MbIcon icon) {
  switch (icon) {
    case MbIcon::error: return QMessageBox::Critical;
    case MbIcon::exclamation: return QMessageBox::Warning;
    case MbIcon::information: return QMessageBox::Information;
    case MbIcon::question: return QMessageBox::Question;
    case MbIcon::none: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons box_buttons(MbButtons buttons) {
  switch (buttons) {
    case MbButtons::ok_cancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MbButtons::yes_no: return QMessageBox::Yes | QMessageBox::No;
    case MbButtons::yes_no_cancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MbButtons::ok: break;
  }
  return QMessageBox::Ok;
}

// The extension of the file-name part ("" when none), without the dot.
QString extension_of(const QString& path) {
  // Only the last path part counts, so a dot in a folder name is not taken for an extension:
  // "/a.b/part" gives "".
  const QString name = path.section('/', -1);
  const qsizetype dot = name.lastIndexOf('.');
  // Position 0 counts as no extension, so ".profile" is a bare name; "x.tar.gz" gives "gz".
  return dot <= 0 ? QString() : name.mid(dot + 1);
}

}  // namespace

QWidget* QtAppHost::dialog_parent() const { return QApplication::activeWindow(); }

int QtAppHost::message_box(std::string_view text, std::string_view caption, MbIcon icon, MbButtons buttons) {
  QMessageBox box(box_icon(icon), qs(caption), qs(text), box_buttons(buttons), dialog_parent());
  // Without this Qt guesses the format, and text that looks like markup would be rendered instead
  // of shown literally.
  box.setTextFormat(Qt::PlainText);
  if (buttons == MbButtons::yes_no || buttons == MbButtons::yes_no_cancel)
    box.setDefaultButton(QMessageBox::Yes);
  else
    box.setDefaultButton(QMessageBox::Ok);
  // Escape answers as the window's close button does: Cancel when offered, else No or OK.
  if (buttons == MbButtons::yes_no) box.setEscapeButton(QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Ok: return MB_OK_RESULT;
    case QMessageBox::Yes: return MB_YES_RESULT;
    case QMessageBox::No: return MB_NO_RESULT;
    case QMessageBox::Cancel: return MB_CANCEL_RESULT;
    default: break;
  }
  // Reached when exec() reports none of the four buttons: a box with a lone OK has no other
  // answer, the others count as cancelled.
  return buttons == MbButtons::ok ? MB_OK_RESULT : MB_CANCEL_RESULT;
}

void QtAppHost::begin_wait_cursor() {
  // Qt stacks override cursors, so only the outermost begin pushes one. Two begins and two ends
  // take the depth 1, 2, 1, 0 with one push and one restore.
  if (wait_depth_++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtAppHost::end_wait_cursor() {
  // An end without a begin is ignored; the depth stays at zero and no override cursor set
  // elsewhere is popped.
  if (wait_depth_ == 0) return;
  if (--wait_depth_ == 0) QGuiApplication::restoreOverrideCursor();
}

QStringList QtAppHost::name_filters(const FileDialogRequest& request) {
  QStringList out;
  for (const FileFilter& f : request.filters) {
    const QString desc = qs(f.description);
    // A description that already ends in parentheses is kept; "Parts" with "*.prt" becomes "Parts
    // (*.prt)".
    const QString shown = desc.endsWith(')') && desc.contains('(') ? desc : QStringLiteral("%1 (%2)").arg(desc, qs(f.pattern));
    // The dialog matches the patterns in the parentheses that end a filter and, its details
    // hidden, shows the text before them. "*.*" means every file, as the texts have it; as a
    // pattern here it would leave out the names without a dot.
    const QString pattern = f.pattern == "*.*" ? QStringLiteral("*") : qs(f.pattern);
    // The pattern is appended even when the description shows it, giving "Parts (*.prt) (*.prt)":
    // the dialog strips the last group and the first stays visible.
    out << QStringLiteral("%1 (%2)").arg(shown, pattern);
  }
  return out;
}

std::string QtAppHost::with_default_suffix(const std::string& path, const std::string& suffix) {
  if (suffix.empty()) return path;
  const QString p = QString::fromStdString(path);
  const QString ext = extension_of(p);
  const QString want = QString::fromStdString(suffix);
  if (!ext.isEmpty() && ext.compare(want, Qt::CaseInsensitive) == 0) return path;
  // The extra 1 drops the dot: "/d/a.txt" with suffix "prt" is cut to "/d/a" and becomes
  // "/d/a.prt".
  const QString base = ext.isEmpty() ? p : p.left(p.size() - ext.size() - 1);
  return (base + '.' + want).toStdString();
}

bool QtAppHost::prompt_file(const FileDialogRequest& request, std::string* path) {
  QString initial = QString::fromStdString(request.initial_file);
  // Each round builds a fresh dialog; a round repeats only when the user declines to replace a
  // file. The caller's path is written only on success.
  for (;;) {
    QFileDialog dlg(dialog_parent(), QString::fromStdString(request.title), QString::fromStdString(request.initial_folder));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(request.open && request.file_must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !request.overwrite_prompt);
    // Clears case sensitivity, so "*.prt" also lists "A.PRT".
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    dlg.setNameFilters(name_filters(request));
    if (!initial.isEmpty()) dlg.selectFile(initial);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    const std::string chosen = dlg.selectedFiles().front().toStdString();
    const std::string fixed = request.open ? chosen : with_default_suffix(chosen, request.default_suffix);
    // The dialog asked about the name as typed; a changed name is asked about here.
    if (fixed != chosen && request.overwrite_prompt && QFileInfo::exists(QString::fromStdString(fixed))) {
      const QString name = QFileInfo(QString::fromStdString(fixed)).fileName();
      const int r = message_box((name + " already exists.\nDo you want to replace it?").toStdString(),
                                request.title, MbIcon::exclamation, MbButtons::yes_no);
      if (r != MB_YES_RESULT) {
        // Offers the name as chosen, not the one with the changed suffix: after "a.txt" led to a
        // question about "a.prt", the dialog starts again with "a.txt".
        initial = QFileInfo(QString::fromStdString(chosen)).fileName();
        continue;
      }
    }
    // Checks the parent folder of the final path; a missing one gives the caller the same false as
    // a cancelled dialog.
    if (request.path_must_exist && !QFileInfo(QString::fromStdString(fixed)).absoluteDir().exists()) return false;
    *path = fixed;
    return true;
  }
}

}  // namespace platform
