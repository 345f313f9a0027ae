#pragma once

// Holds a window as built, its model and the widgets shown, against the design it was made from:
// one loop over the window's controls in place of a retyped line per control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <algorithm>
#include <vector>

#include "qt/style.h"
#include "qt/view.h"
#include "qt/window_widget.h"
#include "toolkit/controls.h"

namespace pelora::test {

namespace design_check {

using qt::px;

// The caption a control of a captioned kind holds; empty for the other kinds.
inline QString captionOf(const tk::Control& c) {
    switch (c.kind()) {
        case tk::ControlKind::Label:
            return static_cast<const tk::Label&>(c).caption();
        case tk::ControlKind::CommandButton:
            return static_cast<const tk::CommandButton&>(c).caption();
        case tk::ControlKind::OptionButton:
            return static_cast<const tk::OptionButton&>(c).caption();
        case tk::ControlKind::Frame:
            return static_cast<const tk::Frame&>(c).caption;
        default:
            return {};
    }
}

// The values of the control's own kind.
inline void expectKindValues(const tk::Control& c, const tk::Design& d) {
    auto backOr = [&](tk::Color kindDefault) { return d.back.value_or(kindDefault); };
    switch (c.kind()) {
        case tk::ControlKind::Label: {
            const auto& l = static_cast<const tk::Label&>(c);
            EXPECT_EQ(l.backColor(), backOr(tk::kSystemButtonFace));
            EXPECT_EQ(l.foreColor(), d.fore.value_or(tk::kSystemWindowText));
            EXPECT_EQ(l.bordered, d.bordered);
            EXPECT_EQ(l.alignment, d.alignment);
            EXPECT_EQ(l.autoSize, d.autoSize);
            EXPECT_EQ(l.wordWrap, d.wordWrap);
            EXPECT_EQ(l.transparent, d.transparent);
            break;
        }
        case tk::ControlKind::OptionButton:
            EXPECT_EQ(static_cast<const tk::OptionButton&>(c).value(), d.selected);
            break;
        case tk::ControlKind::PictureBox: {
            const auto& p = static_cast<const tk::PictureBox&>(c);
            EXPECT_EQ(p.backColor, backOr(tk::kSystemButtonFace));
            EXPECT_EQ(p.picture, d.picture);
            EXPECT_EQ(p.autoSize, d.autoSize);
            break;
        }
        case tk::ControlKind::HScrollBar:
        case tk::ControlKind::VScrollBar: {
            // Max follows what the bar scrolls, set once that is known.
            const auto& b = static_cast<const tk::ScrollBar&>(c);
            EXPECT_EQ(b.min(), d.min);
            EXPECT_EQ(b.value(), d.value);
            EXPECT_EQ(b.smallChange, d.smallChange);
            EXPECT_EQ(b.largeChange, d.largeChange);
            break;
        }
        case tk::ControlKind::Timer:
            EXPECT_EQ(static_cast<const tk::Timer&>(c).interval(), d.interval);
            break;
        case tk::ControlKind::Line: {
            const auto& l = static_cast<const tk::Line&>(c);
            EXPECT_EQ((tk::LineEnds{l.x1, l.y1, l.x2, l.y2}), d.ends);
            break;
        }
        case tk::ControlKind::Shape: {
            const auto& s = static_cast<const tk::Shape&>(c);
            EXPECT_EQ(s.filled, d.filled);
            EXPECT_EQ(s.backColor, backOr(tk::kSystemWindowBackground));
            break;
        }
        case tk::ControlKind::FileList: {
            const auto& f = static_cast<const tk::FileList&>(c);
            EXPECT_EQ(f.backColor, backOr(0xFFFFFF));
            EXPECT_EQ(f.foreColor(), d.fore.value_or(0x000000));
            EXPECT_EQ(f.pattern(), d.pattern.isEmpty() ? u"*.*"_qs : d.pattern);
            break;
        }
        case tk::ControlKind::RichTextBox: {
            const auto& r = static_cast<const tk::RichTextBox&>(c);
            EXPECT_EQ(r.backColor, backOr(0xFFFFFF));
            EXPECT_DOUBLE_EQ(r.rightMargin(), d.rightMargin);
            break;
        }
        case tk::ControlKind::Panel3D: {
            const auto& p = static_cast<const tk::Panel3D&>(c);
            EXPECT_EQ(p.backColor, backOr(0xC0C0C0));
            EXPECT_EQ(p.outer, d.outer);
            EXPECT_EQ(p.inner, d.inner);
            EXPECT_EQ(p.bevelWidth, d.bevelWidth);
            EXPECT_EQ(p.borderWidth, d.borderWidth);
            break;
        }
        default:
            break;
    }
}

// The font a control's widget shows: its own, else its nearest container's, else the window's.
inline tk::Font inheritedFont(const tk::Window& w, const tk::Control& c) {
    for (const tk::Control* at = &c; at; at = at->container())
        if (!at->font().face.isEmpty()) return at->font();
    return w.font;
}

// The widget a control's widget sits in: its container's, or the window's own.
inline const QWidget* holder(const qt::WindowWidget& shown, const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p == &shown) return p;
        if (const tk::Control* c = shown.window().control(p->objectName()))
            if (shown.widgetOf(*c) == p) return p;
    }
    return nullptr;
}

// A menu and the items under it, front to back.
inline void expectMenuAsDesigned(const tk::Menu& m) {
    const tk::MenuDesign& d = m.design();
    SCOPED_TRACE(d.name.toStdString());
    EXPECT_EQ(m.name(), d.name);
    EXPECT_EQ(m.caption(), d.caption);
    EXPECT_EQ(m.parent(), d.parent);
    EXPECT_EQ(m.visible(), d.visible);
    EXPECT_TRUE(m.enabled());
    EXPECT_FALSE(m.checked());
    for (const tk::Menu* item : m.items()) expectMenuAsDesigned(*item);
}

}  // namespace design_check

// The window and every control of it as its design says, in the model and in the widgets shown.
inline void expectBuiltAsDesigned(const tk::Window& window, const qt::WindowWidget& shown) {
    using namespace design_check;
    const tk::WindowDesign& wd = window.design();
    EXPECT_EQ(window.name(), wd.name);
    EXPECT_EQ(window.caption(), wd.caption);
    EXPECT_EQ(shown.windowTitle(), qt::shownText(wd.caption));
    EXPECT_EQ(window.borderStyle, wd.border);
    EXPECT_EQ(window.controlBox, wd.controlBox);
    EXPECT_EQ(window.minButton, wd.minButton);
    EXPECT_EQ(window.maxButton, wd.maxButton);
    EXPECT_EQ(window.showInTaskbar, wd.showInTaskbar);
    EXPECT_EQ(window.owner, wd.owner);
    EXPECT_EQ(window.keptAboveOwner, wd.keptAboveOwner);
    EXPECT_EQ(window.icon, wd.icon);
    EXPECT_EQ(window.picture, wd.picture);
    EXPECT_EQ(window.backColor, wd.back);
    EXPECT_EQ(window.font, wd.font);
    EXPECT_FLOAT_EQ(window.clientWidth(), wd.clientWidth);
    EXPECT_FLOAT_EQ(window.clientHeight(), wd.clientHeight);
    EXPECT_EQ(shown.objectName(), wd.name);
    EXPECT_EQ(shown.size(), QSize(px(wd.clientWidth), px(wd.clientHeight)));

    const std::vector<tk::Control*>& controls = window.controls();
    ASSERT_FALSE(controls.empty());
    for (const tk::Control* c : controls) {
        const tk::Design& d = c->design();
        SCOPED_TRACE(d.name.toStdString());
        EXPECT_FALSE(d.name.isEmpty());
        EXPECT_EQ(window.control(d.name), c);
        EXPECT_EQ(c->container(), d.in);
        if (c->kind() != tk::ControlKind::Line) {
            EXPECT_EQ(c->rect(), d.rect);
        }
        EXPECT_EQ(c->tabIndex(), d.tab);
        EXPECT_EQ(c->font(), d.font);
        EXPECT_EQ(captionOf(*c), d.caption);
        EXPECT_EQ(c->enabled(), d.enabled);
        EXPECT_TRUE(c->visible());
        EXPECT_EQ(c->accessibleName, d.accessibleName);
        EXPECT_EQ(c->decoration, d.decoration);
        expectKindValues(*c, d);

        const QWidget* w = shown.widgetOf(*c);
        if (c->kind() == tk::ControlKind::Timer) {
            EXPECT_EQ(w, nullptr);  // nothing to show
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), d.name);
        EXPECT_EQ(holder(shown, w), d.in ? shown.widgetOf(*d.in) : &shown);
        EXPECT_TRUE(w->isVisibleTo(&shown));
        EXPECT_EQ(w->isEnabled(), d.enabled);
        // Geometry in pixels, 15 twips to one; a line's widget spans its two ends, and a label
        // that sizes itself keeps only its place.
        const QRect r = w->geometry();
        if (c->kind() == tk::ControlKind::Line) {
            const tk::LineEnds& e = d.ends;
            EXPECT_EQ(r, QRect(QPoint(px(std::min(e.x1, e.x2)), px(std::min(e.y1, e.y2))),
                               QPoint(px(std::max(e.x1, e.x2)), px(std::max(e.y1, e.y2)))));
        } else if (c->kind() == tk::ControlKind::Label && d.autoSize) {
            EXPECT_EQ(r.topLeft(), QPoint(px(d.rect.left), px(d.rect.top)));
        } else {
            EXPECT_EQ(r,
                      QRect(px(d.rect.left), px(d.rect.top), px(d.rect.width), px(d.rect.height)));
        }
        // The caption as shown: a button's text, a label's painted text.
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), qt::shownText(d.caption));
        } else if (c->kind() == tk::ControlKind::Label) {
            EXPECT_EQ(dynamic_cast<const qt::ControlView*>(w)->accessibleName(),
                      qt::shownText(d.caption));
        }
        const QFont font = qt::toQFont(inheritedFont(window, *c));
        EXPECT_EQ(w->font().families(), font.families());
        EXPECT_EQ(w->font().pixelSize(), font.pixelSize());
        EXPECT_EQ(w->font().bold(), font.bold());
        EXPECT_EQ(w->font().italic(), font.italic());
    }

    for (const tk::Menu* m : window.menus()) expectMenuAsDesigned(*m);

    // Stacking: of two controls in one container, the one the design lists first is in front,
    // later among its widget's siblings.
    for (size_t front = 0; front < controls.size(); ++front) {
        for (size_t back = front + 1; back < controls.size(); ++back) {
            const QWidget* a = shown.widgetOf(*controls[front]);
            const QWidget* b = shown.widgetOf(*controls[back]);
            if (!a || !b || a->parentWidget() != b->parentWidget()) continue;
            const QObjectList& siblings = a->parentWidget()->children();
            SCOPED_TRACE(controls[front]->name().toStdString() + " over " +
                         controls[back]->name().toStdString());
            EXPECT_GT(siblings.indexOf(a), siblings.indexOf(b));
        }
    }

    // The tab key goes through the controls that take the focus in the order of their tab
    // indices.
    std::vector<const tk::Control*> order;
    for (const tk::Control* c : controls) {
        const QWidget* w = shown.widgetOf(*c);
        if (w && c->design().tab >= 0 && (w->focusPolicy() & Qt::TabFocus)) order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](auto* a, auto* b) { return a->design().tab < b->design().tab; });
    auto takesTab = [&](const QWidget* w) {
        return std::any_of(order.begin(), order.end(),
                           [&](const tk::Control* c) { return shown.widgetOf(*c) == w; });
    };
    for (size_t i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]->name().toStdString());
        const QWidget* from = shown.widgetOf(*order[i - 1]);
        const QWidget* next = from->nextInFocusChain();
        while (next && next != from && !takesTab(next)) next = next->nextInFocusChain();
        EXPECT_EQ(next, shown.widgetOf(*order[i]));
    }
}

}  // namespace pelora::test
