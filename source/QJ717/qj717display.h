// The sampler editor's LCD-style display: one control that shows the MAIN,
// LIST (sample slots), EDIT (one sample's waveform and playback settings) and
// MAP (the edit timbre's key map) pages, driven by the editor's F1 to F4, OK
// and Alpha Dial controls and by the mouse inside it. A fifth state hides it
// while the editor's mixer takes its place.
//
// Threads: user-interface thread only. The display keeps no engine pointer:
// it reads samples and key maps as copies the plug-in makes under the
// engine's lock, and changes them through the plug-in's engine actions (each
// one engine operation), so the audio thread never renders halfway through
// an edit; audition notes travel through the engine's keyboard hand-off.
#pragma once

#include "QJ717/qj717plugin.h"
#include "QJ717/qj717displaycanvas.h"
#include "gui/vstgui.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qj717 {

class CZorvQJ717editor;

class CZorvInteractiveDisplay : public CControl
{
public:
    enum
    {
        kPageMain = 0,
        kPageList = 1,
        kPageEdit = 2,
        kPageMap = 3,
        kPageMixer = 4
    };
    enum
    {
        kTargetNone = -1,
        kTargetSample = 0,
        kTargetStart,
        kTargetEnd,
        kTargetLoopStart,
        kTargetLoopEnd,
        kTargetMode,
        kTargetRoot,
        kTargetFine,
        kTargetTrack,
        kTargetVolume,
        kTargetPan,
        kTargetLowNote,
        kTargetHighNote,
        kTargetLowVel,
        kTargetHighVel
    };
    // Slots scanned for the last loaded sample; the slot cap of a selection.
    static constexpr int kNumSlots = 16384;
    static constexpr int kListRows = 12;
    // The waveform's width in pixels: also the least distance kept between a
    // sample's start and end by the dial.
    static constexpr int kWaveWidth = 255;
    static constexpr int kDefaultKeyboardScroll = 64;
    static constexpr int kMinKeyboardScroll = 22;
    static constexpr int kMaxKeyboardScroll = 106;
    // How far a dragged note may run from the scroll value before the strip follows.
    static constexpr int kAutoScrollDistance = 18;

    CZorvInteractiveDisplay(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                            CBitmap* keyboard, CColor& fill, CColor& text, CColor& highlight, CColor& zone,
                            CColor& selectedZone, CZorvQJ717editor* editor);
    ~CZorvInteractiveDisplay() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

    void button1clicked();
    void button2clicked();
    void button3clicked();
    void button4clicked();
    void okclicked();
    void valueChanged(float fValue);
    void setAlphaDial();
    // The dial position that shows the current target's value.
    float alphaDialPosition();

    int getCurrentPage() const { return m_nCurrentPage; }
    void setCurrentPage(int nPage);
    void setCurrentKeyMap(int nKeyMap);
    void setCurrentSample(int nSample);
    void clear(CDrawContext* context);
    static void getNoteName(int nNote, char* strText, size_t nSize = 16);
    int getClickedNote(int x);

    // The highest loaded slot, 0 when none is loaded.
    int lastLoadedSample() const;

    // State the editor sets when it (re)opens, and tests read.
    int m_nHelp;
    int m_nCurrentPage;
    int m_nSubMode;
    int m_nPreviousPage;
    int m_nAlphaDialTarget;
    int m_nCurrentKeyMap;
    int m_nCurrentSample;
    int m_nListRow;
    double m_fZoom;
    double m_fPosition;
    int m_nKeyboardScroll;
    int m_nKeyLeft[12];
    // The current key map as last read (whether it exists, its zones), and
    // the selected zone's token (CZorvQJ717::zoneToken), 0 for none.
    bool m_bKeyMap;
    std::vector<CZorvQJ717::ZoneView> m_Zones;
    uint64_t m_nKeyZone;

    // Layout, relative to the control's top-left corner.
    CRect m_rectF1, m_rectF2, m_rectF3, m_rectF4, m_rectTitle;
    CRect m_rectInfoName, m_rectInfoRate, m_rectInfoLength;
    CRect m_rectListRows[kListRows];
    CRect m_rectWave, m_rectValue1, m_rectValue2, m_rectValue3, m_rectValue4;
    CRect m_rectEditName, m_rectEditRate, m_rectEditLength;
    CRect m_rectZones, m_rectLowNote, m_rectHighNote, m_rectLowVel, m_rectHighVel, m_rectMapSample;
    CRect m_rectKeyboard;

    // The EDIT page's view of the current sample: frames covered, frames per
    // column and the first frame shown (signed: short samples start before 0).
    struct WaveView
    {
        int64_t span;
        double step;
        int64_t start;
        int64_t len;
    };
    static WaveView waveView(const PLAYBACKINFO& pb, double fZoom, double fPosition);

    // Keyboard geometry of the MAP page (control coordinates).
    int keyboardFirstNote() const;
    int keyboardOctaves() const;
    int noteX(int nNote) const;

private:
    void drawFrame(CZorvDisplayCanvas* offscreen);
    void drawLabels(CZorvDisplayCanvas* offscreen, const char* f1, const char* f2, const char* f3, const char* f4);
    void drawTitle(CZorvDisplayCanvas* offscreen, const char* strTitle);
    void drawText(CZorvDisplayCanvas* c, const char* strText, const CRect& r, bool bBold, const CColor& colour,
                  CHoriTxtAlign align = kLeftText);
    void drawpage1(CZorvDisplayCanvas* offscreen);
    void drawpage2(CZorvDisplayCanvas* offscreen);
    void drawpage3(CZorvDisplayCanvas* offscreen);
    void drawpage4(CZorvDisplayCanvas* offscreen);
    void drawInfoLines(CZorvDisplayCanvas* offscreen, int nSample, const CRect& name, const CRect& rate,
                       const CRect& length);
    void mousepage1(CDrawContext* context, CPoint& where);
    void mousepage2(CDrawContext* context, CPoint& where);
    void mousepage3(CDrawContext* context, CPoint& where);
    void mousepage4(CDrawContext* context, CPoint& where);
    void auditionDrag(CDrawContext* context, const CPoint& press, long nButton);
    void zoneDrag(CDrawContext* context, const CPoint& press, int nNote, int nVel);
    void createDrag(CDrawContext* context, const CPoint& press, int nNote, int nVel);
    void redraw(CDrawContext* context);
    void loadSample();
    void clearSample();
    void deleteSelectedZone();
    // Mouse position as x from the zone area's left edge (at least 0) and
    // velocity above its bottom edge (0..127).
    void zonePoint(const CPoint& where, int& x, int& v) const;
    int clampNote(int n) const { return n < 0 ? 0 : (n > 127 ? 127 : n); }
    void scrollBy(int n);
    // The key map read afresh, the selection kept only while it is one of
    // its zones.
    void revalidate();
    // The selected zone as last read, or null.
    const CZorvQJ717::ZoneView* selectedZone() const;
    // The current sample's settings read afresh (m_Sample), or null when its
    // slot holds none.
    const PLAYBACKINFO* currentInfo();
    // Engine actions on the current sample and on the selected zone.
    int engineAction(const CZorvEngineAction& action);
    void sampleSetting(int nSetting, int64_t nValue, double fValue = 0.0);
    int zoneAction(int nAction, int64_t a2, int64_t a3 = 0);
    void enterPage(int nPage);
    void targetWithDial(int nTarget);

    CZorvQJ717editor* m_ptrEditor;
    CZorvQJ717* m_ptrPlugin;
    CZorvQJ717::SampleView m_Sample;
    CBitmap* m_ptrKeyboard;
    CColor m_colFill;
    CColor m_colText;
    CColor m_colHighlight;
    CColor m_colZone;
    CColor m_colSelectedZone;
};

} // namespace qj717
