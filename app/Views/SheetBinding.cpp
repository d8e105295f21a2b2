/*
 * Keeps a dialog in step with a presentation flag reached through two callbacks: sync opens the
 * factory's dialog when the flag is true and closes it when false. A finished dialog, or none to
 * show, writes the flag back to false.
 */
#include "app/Views/SheetBinding.hpp"

namespace orvantis {

SheetBinding::SheetBinding(
    QWidget* window, std::function<bool()> isPresented, std::function<void(bool)> setPresented)
    : QObject(window)
    , window_(window)
    , isPresented_(std::move(isPresented))
    , setPresented_(std::move(setPresented))
{
}

void SheetBinding::setFactory(SheetFactory factory)
{
    factory_ = std::move(factory);
    sync();
}

void SheetBinding::sync()
{
    const bool presented = isPresented_();
    if (!presented) {
        if (sheet_)
            sheet_->close();
        return;
    }
    if (sheet_)
        return;
    if (!factory_) {
        setPresented_(false);
        return;
    }
    QDialog* dialog = factory_(window_);
    if (!dialog) {
        setPresented_(false);
        return;
    }
    sheet_ = dialog;
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child widget inside the window.
    if (dialog->parentWidget() != window_)
        dialog->setParent(window_, dialog->windowFlags());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] { setPresented_(false); });
    dialog->open();
}

}
