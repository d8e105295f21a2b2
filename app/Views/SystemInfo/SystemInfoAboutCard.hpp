#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "core/Localization/AppLanguage.hpp"

#include <QAbstractButton>

namespace orvantis {

class SpecTileGrid;
class CapsuleChip;
class StyledLabel;

// The maker's wordmark and tagline in an outlined block.
class BrandBlock : public QWidget {
    Q_OBJECT
public:
    explicit BrandBlock(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The web site link: the globe and "https://" with the site's host; a click opens the address.
class WebsiteLink : public QAbstractButton {
    Q_OBJECT
public:
    explicit WebsiteLink(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// About: the application's version, maker, facts, web site and distribution note. The same for every host.
class AboutCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit AboutCard(QWidget* parent = nullptr);
    void refresh(ResolvedLanguage language);
    CapsuleChip* versionBadge() const { return badge_; }
    SpecTileGrid* facts() const { return facts_; }
    WebsiteLink* link() const { return link_; }
    StyledLabel* note() const { return note_; }

private:
    CapsuleChip* badge_ = nullptr;
    SpecTileGrid* facts_ = nullptr;
    WebsiteLink* link_ = nullptr;
    StyledLabel* note_ = nullptr;
};

}
