// One automatable value: the normalised float that the host and the editor
// see, its default, name, unit label and display text, the double and the int
// an engine cooks from the float, a dirty flag and an interpolation flag.
#pragma once

#include <cstddef>

// A parameter's name and label, as one process-wide read-only pair: the same
// few pairs serve every patch of every instance, so a parameter holds one
// pointer for both.
struct CZorvParameterTexts
{
    const char* strName;
    const char* strLabel;
};

class CZorvAudioPluginParameter
{
public:
    // Every text buffer holds a string of at most kMaxText characters and its
    // terminating zero. Longer texts are cut, never overflowed.
    static constexpr int kMaxText = 256;
    static constexpr int kTextBufferSize = kMaxText + 1;
    // The display is only ever handed to a host, whose parameter-text buffer
    // holds 64 bytes with the terminator: it keeps at most 63 characters.
    // Every instance holds thousands of parameters, so the difference counts.
    static constexpr int kDisplaySize = 64;

    // Value and default both become fDefault; cooked values 0, empty display,
    // dirty set.
    CZorvAudioPluginParameter(int nID, const char* strName, const char* strLabel, float fDefault, bool bInterpolated);
    // Id -1, empty texts, everything else 0 (clean).
    CZorvAudioPluginParameter();
    ~CZorvAudioPluginParameter();
    CZorvAudioPluginParameter(const CZorvAudioPluginParameter&) = delete;
    CZorvAudioPluginParameter& operator=(const CZorvAudioPluginParameter&) = delete;

    // Value back to the default, cooked values 0, display empty, dirty set.
    void init();

    void setFloatParameter(float fValue) { m_fValue = fValue; }
    // For values entering from outside (host, chunks, files): held to 0..1,
    // and a NaN, which no comparison catches, becomes the default.
    void setNormalisedParameter(float fValue);
    float getFloatParameter() const { return m_fValue; }
    void setDoubleParameter(double dValue) { m_dValue = dValue; }
    double getDoubleParameter() const { return m_dValue; }
    void setIntParameter(int nValue) { m_nValue = nValue; }
    int getIntParameter() const { return m_nValue; }

    // Copies in are bounded to kMaxText characters (the display to
    // kDisplaySize - 1). Copies out write at most kTextBufferSize bytes
    // (terminator included) into the caller's buffer.
    void setParameterDisplay(const char* strText);
    void getParameterDisplay(char* strToBeFilled) const;
    void setParameterLabel(const char* strText);
    void getParameterLabel(char* strToBeFilled) const;
    void setParameterName(const char* strText);
    void getParameterName(char* strToBeFilled) const;

    // Read-only views of the texts, for callers that must cut them to a
    // smaller buffer themselves (host strings).
    const char* getPtrName() const { return m_ptrTexts->strName; }
    const char* getPtrLabel() const { return m_ptrTexts->strLabel; }
    const char* getPtrDisplay() const { return m_ptrDisplay != NULL ? m_ptrDisplay : ""; }

    void setDirty(bool bDirty) { m_bDirty = bDirty ? 1 : 0; }
    bool getDirty() const { return m_bDirty != 0; }

    // Value := default; the dirty flag stays.
    void setDefaultValue() { m_fValue = m_fDefaultValue; }
    // Default := fDefault; the value stays.
    void setNewDefaultValue(float fDefault) { m_fDefaultValue = fDefault; }
    float getDefaultValue() const { return m_fDefaultValue; }

    int getID() const { return m_nID; }
    bool getInterpolated() const { return m_bInterpolated != 0; }

private:
    friend class CZorvAudioPluginParameterBlock;
    // A block's parameter: the description of source (its shared texts
    // taken as they are) under id nID, the display in ptrDisplay
    // (kDisplaySize bytes of the block) or none.
    CZorvAudioPluginParameter(const CZorvAudioPluginParameter& source, int nID, char* ptrDisplay);
    // Id, value, default, cooked values and flags as the public constructor
    // sets them; the texts are left to the caller.
    CZorvAudioPluginParameter(int nID, float fDefault, bool bInterpolated, char* ptrDisplay);
    // A block's copy of source whole (value, cooked values, flags, shared
    // texts), its display in ptrDisplay, whose text the block copies.
    struct WholeCopy
    {
    };
    CZorvAudioPluginParameter(const CZorvAudioPluginParameter& source, char* ptrDisplay, WholeCopy);

    // Name and label are the same few texts in every patch of every
    // instance: they point to one process-wide read-only pair of texts (each
    // bounded to kMaxText), so a parameter allocates nothing for them. The
    // display is written in place: in the parameter's own buffer, in its
    // block, or nowhere for a stored patch's parameter, which is never
    // displayed (its display reads "" and writes to it are dropped).
    // An instance holds thousands of parameters: the id shares its word with
    // the flags (ids are parameter numbers, far below 2^23), so a parameter
    // takes 40 bytes.
    int m_nID : 24;
    unsigned m_bDirty : 1;
    unsigned m_bInterpolated : 1;
    unsigned m_bOwnsDisplay : 1;
    float m_fValue;
    float m_fDefaultValue;
    int m_nValue;
    double m_dValue;
    const CZorvParameterTexts* m_ptrTexts;
    char* m_ptrDisplay;
};

// Parameters side by side in one allocation, with the array of pointers to
// them that patches and engines hand around (in the same block). A patch or
// an edit buffer of hundreds of parameters costs one allocation instead of
// one per parameter.
class CZorvAudioPluginParameterBlock
{
public:
    CZorvAudioPluginParameterBlock() = default;
    ~CZorvAudioPluginParameterBlock() { release(); }
    CZorvAudioPluginParameterBlock(const CZorvAudioPluginParameterBlock&) = delete;
    CZorvAudioPluginParameterBlock& operator=(const CZorvAudioPluginParameterBlock&) = delete;

    // Room for nParameters, none built yet, with their displays or without
    // (parameters that are never displayed); false when nParameters is not
    // positive. Anything held before is released.
    bool allocate(int nParameters, bool bDisplays = true);
    // Builds the next parameter (in index order) and returns it.
    CZorvAudioPluginParameter* add(int nID, const char* strName, const char* strLabel, float fDefault,
                                   bool bInterpolated);
    // The same with the description (name, label, default, interpolation) of
    // an existing parameter.
    CZorvAudioPluginParameter* addCopy(const CZorvAudioPluginParameter& source, int nID);
    // Becomes an independent copy of source: the same parameters, values,
    // cooked values, flags and displays, built in one pass instead of one
    // description at a time. Anything held before is released.
    void copyFrom(const CZorvAudioPluginParameterBlock& source);
    // The pointers, one per parameter built; null before allocate.
    CZorvAudioPluginParameter** getPointers() const { return m_ptrPointers; }
    int getCount() const { return m_nBuilt; }
    void release();

private:
    char* nextDisplay() const;

    void* m_ptrBlock = nullptr;
    CZorvAudioPluginParameter** m_ptrPointers = nullptr;
    CZorvAudioPluginParameter* m_ptrParameters = nullptr;
    char* m_ptrDisplays = nullptr;
    int m_nCapacity = 0;
    int m_nBuilt = 0;
};

// Bounded text copy into a buffer of nBufferSize bytes: at most
// nBufferSize - 1 characters, always terminated. A null source gives "".
void zorvCopyText(char* strDestination, const char* strSource, size_t nBufferSize);

// What printf prints for "%d" (bSign: "%+d") of n into strOut (12 bytes at
// least), for "%.1f" (bSign: "%+.1f") and "%.2f" of x into strOut's nSize bytes,
// the same characters without a format's cost: an instrument formats every
// parameter's display when an instance starts.
void zorvFormatWhole(char* strOut, int n, bool bSign = false);
void zorvFormatTenths(char* strOut, size_t nSize, double x, bool bSign = false);
void zorvFormatHundredths(char* strOut, size_t nSize, double x);
