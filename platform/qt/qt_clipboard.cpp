// Clipboard reader over QClipboard and QMimeData.
#include "platform/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace platform {

namespace {

// The MIME name under which the clipboard offers the format, or an empty string.
QString offered_name(const QMimeData* data, const std::string& format) {
  if (!data || format.empty()) return QString();
  const QString plain = QString::fromStdString(format);
  const QString windows = QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(plain);
  // The plain name is preferred when both are offered.
  if (data->hasFormat(plain)) return plain;
  if (data->hasFormat(windows)) return windows;
  return QString();
}

// The returned data belongs to the clipboard and may go away once the event loop runs, so it must
// not be kept.
const QMimeData* clipboard_data() {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb ? cb->mimeData(QClipboard::Clipboard) : nullptr;
}

}  // namespace

bool QtClipboard::has_format(const std::string& format) {
  return !offered_name(clipboard_data(), format).isEmpty();
}

// On false, *bytes is left as it was; on true its former content is replaced. A format that is
// offered without data gives true and an empty vector.
bool QtClipboard::read(const std::string& format, std::vector<uint8_t>* bytes) {
  const QMimeData* data = clipboard_data();
  QString name = offered_name(data, format);
  if (name.isEmpty() || !bytes) return false;
  const QByteArray block = data->data(name);
  bytes->assign(block.begin(), block.end());
  return true;
}

}  // namespace platform
