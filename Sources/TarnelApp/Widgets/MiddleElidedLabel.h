#pragma once

#include <QLabel>

// A one-line label that shortens its text in the middle when it does not fit;
// the whole text stays available as its tooltip and to copy.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // Cuts a URI that does not fit between its path's segments, keeping the
    // scheme, the host and the last segment ("ipp://host/…/queue",
    // "file:///…/null"), so that a reader still tells one from another; the
    // label then asks for the room of that shortest form (of a long host,
    // some of it).
    void setCutsURIs(bool on);

    // How many characters the labels of this kind have measured so far, all
    // together: the work their layouts do, to be counted rather than timed.
    static qint64 charactersMeasured();

    // `uri` shortened to `width` as setCutsURIs describes.
    static QString elidedURI(const QString& uri, const QFontMetrics& metrics, int width);

    // Neither asks for the whole text's width: the window never widens for
    // it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A new font measures the text anew.
    void changeEvent(QEvent* event) override;
    // "Copy" copies the whole text, also when it is shown shortened.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide();

    QString full_;
    bool cutsURIs_ = false;
};
