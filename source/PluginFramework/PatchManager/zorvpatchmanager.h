// The state model of a multi-timbral instrument: stored multis (which synth
// patch each timbre plays, plus the instrument-wide parameters), stored synth
// patches (the sound of one timbre), stored FX patches (one effect unit), and
// one flat array of working parameters, the edit buffer, indexed by the
// plug-in's VST parameter index:
//
//     0 .. M-1                  multi parameter j
//     M + t*S + k               synth parameter k of timbre t
//     M + T*S + u*X + l         FX parameter l of FX unit u
//
// The host, the editor and MIDI controllers write only the edit buffer; saves
// copy it into stored patches, recalls copy stored patches into it. Each
// stored patch carries an edit status (unsaved edits in the edit buffer), and
// memory protection turns every save that is not forced into a no-op.
//
// Multi parameter t is timbre t's patch selector, multi parameter T + u FX
// unit u's. The number of the stored patch a timbre or unit plays is the
// selector's cooked int, which the engine writes; the manager only reads it
// (held to the stored patches that exist).
//
// The file blocks (bank: every stored patch; synth patch: one) are
// little-endian, floats as their 32-bit patterns, names in 256-byte fields,
// with the caller's 8-byte tag at both ends. Readers validate the whole block
// against the real byte count before anything changes.
#pragma once

#include "PluginFramework/PatchMemory/zorvpatchmemory.h"

#include <cstdint>

class CZorvAudioPluginPatchManager
{
public:
    // Write modes of setVSTparameter: only an edit counts as a change of
    // stored material.
    enum eWriteMode
    {
        kWriteEdit = 0,       // the editor (setParameterAutomated)
        kWriteController = 1, // MIDI controllers
        kWriteHost = 2        // the host's setParameter
    };

    CZorvAudioPluginPatchManager(int nMultiPatches, int nMultiParameters, int nTimbres, int nSynthPatches,
                                 int nSynthParameters, int nFXpatches, int nFXparameters, int nFXunits,
                                 const char* strMultiPatchInitialName, const char* strSynthPatchInitialName,
                                 const char* strFXpatchInitialName,
                                 CZorvAudioPluginParameter** ptrTemplateMultiParameters,
                                 CZorvAudioPluginParameter** ptrTemplateSynthParameters,
                                 CZorvAudioPluginParameter** ptrTemplateFXparameters);
    CZorvAudioPluginPatchManager();
    ~CZorvAudioPluginPatchManager();
    // An independent copy of source, as it stands: stored patches, edit
    // buffer (values, cooked values, dirty flags, displays), names, current
    // multi and switches. An instrument builds its freshly constructed manager
    // once per process and copies it, which costs a fraction of building one.
    explicit CZorvAudioPluginPatchManager(const CZorvAudioPluginPatchManager& source);
    CZorvAudioPluginPatchManager& operator=(const CZorvAudioPluginPatchManager&) = delete;

    // ---------------------------------------------------------------------
    // Edit buffer

    int getNumVSTparameters() const { return m_nVSTparameters; }
    // Sets the value (clamped to 0..1; NaN becomes the entry's default) and
    // marks it dirty. Mode kWriteEdit also marks edited the stored patch that
    // owns the entry: the current multi, or the synth / FX patch that the
    // timbre's / unit's selector names.
    void setVSTparameter(int nVSTparameterIndex, float fValue, int nMode);
    float getVSTparameter(int nVSTparameterIndex) const;
    bool getVSTparameterDirty(int nVSTparameterIndex) const;
    // Copy into a 257-byte buffer.
    void getVSTparameterName(int nVSTparameterIndex, char* strToBeFilled) const;
    void getVSTparameterLabel(int nVSTparameterIndex, char* strToBeFilled) const;
    void getVSTparameterDisplay(int nVSTparameterIndex, char* strToBeFilled) const;

    // The edit buffer in place; engines keep these and cook through them.
    CZorvAudioPluginParameter** getPtrCurrentVSTparameters() const { return m_ptrCurrentVSTparameterMap; }
    CZorvAudioPluginParameter** getPtrCurrentMultiParameters() const { return m_ptrCurrentVSTparameterMap; }
    CZorvAudioPluginParameter** getPtrCurrentSynthParameters(int nTimbre) const;
    CZorvAudioPluginParameter** getPtrCurrentFXparameters(int nFXunit) const;

    CZorvAudioPluginPatchMemory* getPtrMultiPatchMemory() const { return m_ptrMultiPatchMemory; }
    CZorvAudioPluginPatchMemory* getPtrSynthPatchMemory() const { return m_ptrSynthPatchMemory; }
    CZorvAudioPluginPatchMemory* getPtrFXpatchMemory() const { return m_ptrFXpatchMemory; }

    // ---------------------------------------------------------------------
    // Names in the edit buffer (copies bounded to 256 characters)

    // Name string 0; renaming marks the current multi edited.
    void setVSTprogramName(const char* strNewName);
    void getVSTprogramName(char* strToBeFilled) const;
    // The current multi: the edit buffer's name; any other: the stored name.
    void getVSTprogramNameIndexed(int nMultiPatch, char* strToBeFilled) const;
    // Name string 1 + t, also the display of timbre t's selector; marks the
    // stored synth patch the selector names edited.
    void setVSTcurrentSynthPatchName(int nTimbre, const char* strNewName);
    void getVSTcurrentSynthPatchName(int nTimbre, char* strToBeFilled) const;
    void setVSTcurrentFXpatchName(int nFXunit, const char* strNewName);
    void getVSTcurrentFXpatchName(int nFXunit, char* strToBeFilled) const;

    // ---------------------------------------------------------------------
    // Stored patches

    // Values to defaults, cooked values 0, all dirty, edit status 0; the
    // name and the edit buffer stay.
    void initialiseMultiPatch(int nTargetMultiPatch);
    void initialiseSynthPatch(int nTargetSynthPatch);
    void initialiseFXpatch(int nTargetFXpatch);

    // Renaming a stored patch keeps its edit status and the edit buffer.
    void setMultiPatchName(int nTargetMultiPatch, const char* strNewName);
    void getMultiPatchName(int nSourceMultiPatch, char* strToBeFilled) const;
    bool getMultiPatchEditStatus(int nSourceMultiPatch) const;
    void setSynthPatchName(int nTargetSynthPatch, const char* strNewName);
    void getSynthPatchName(int nSourceSynthPatch, char* strToBeFilled) const;
    bool getSynthPatchEditStatus(int nSourceSynthPatch) const;
    void setFXpatchName(int nTargetFXpatch, const char* strNewName);
    void getFXpatchName(int nSourceFXpatch, char* strToBeFilled) const;
    bool getFXpatchEditStatus(int nSourceFXpatch) const;

    // A save writes when the stored patch is edited and protection is off,
    // or when forced: values, cooked int and double and the name go into the
    // stored patch, whose edit status is cleared. A multi save then saves
    // every timbre's (and unit's) selected patch the same way.
    void saveMultiPatch(int nTargetMultiPatch, bool bForce);
    void saveSynthPatch(int nSourceTimbre, int nTargetSynthPatch, bool bForce);
    void saveFXpatch(int nSourceFXunit, int nTargetFXpatch, bool bForce);
    // A recall copies the stored patch into the edit buffer (each entry
    // dirty), takes its name and clears its edit status. A multi recall then
    // recalls every timbre's (and unit's) selected patch and becomes current.
    void recallMultiPatch(int nSourceMultiPatch);
    void recallSynthPatch(int nTargetTimbre, int nSourceSynthPatch);
    void recallFXpatch(int nTargetFXunit, int nSourceFXpatch);

    void saveVSTprogram();
    void recallVSTprogram(int nNewProgram);

    // ---------------------------------------------------------------------
    // Switches and sizes

    void setMemoryProtectionMode(bool bOn) { m_bMemoryProtection = bOn ? 1 : 0; }
    bool getMemoryProtectionMode() const { return m_bMemoryProtection != 0; }
    bool tryLock();
    void releaseLock();

    int getSizeBank() const { return m_nSizeBank; }
    int getSizeMultiPatch() const { return m_nSizeMultiPatch; }
    int getSizeSynthPatch() const { return m_nSizeSynthPatch; }
    int getSizeFXpatch() const { return m_nSizeFXpatch; }

    // ---------------------------------------------------------------------
    // Editor access. The editor reads and writes the manager's state through
    // these (and the operations above), and through nothing else.

    // The edit buffer: one parameter per VST index (value and cooked int).
    CZorvAudioPluginParameter** getPtrCurrentVSTparameterMap() const { return m_ptrCurrentVSTparameterMap; }
    CZorvAudioPluginParameter* getPtrCurrentVSTparameter(int nVSTparameterIndex) const;
    // Name string nIndex: 0 the current multi, 1 + t timbre t's synth patch,
    // 1 + T + u FX unit u's patch. Read-only: rename through the setters.
    const char* getPtrCurrentVSTnameString(int nIndex) const;
    // Stored patches by number, for their names and edit statuses.
    CZorvAudioPluginPatch* getPtrMultiPatch(int nSourceMultiPatch) const;
    CZorvAudioPluginPatch* getPtrSynthPatch(int nSourceSynthPatch) const;
    CZorvAudioPluginPatch* getPtrFXpatch(int nSourceFXpatch) const;
    int getNumMultiPatches() const { return m_nMultiPatches; }
    int getNumSynthPatches() const { return m_nSynthPatches; }
    int getNumFXpatches() const { return m_nFXpatches; }
    int getNumTimbres() const { return m_nTimbres; }
    int getNumFXunits() const { return m_nFXunits; }
    int getNumMultiParameters() const { return m_nMultiParameters; }
    int getNumSynthParameters() const { return m_nSynthParameters; }
    int getNumFXparameters() const { return m_nFXparameters; }
    int getFirstSynthParameter() const { return m_nFirstSynthParameter; }
    int getFirstFXparameter() const { return m_nFirstFXparameter; }
    int getCurrentMultiPatch() const { return m_nCurrentMultiPatch; }
    // The stored synth patch timbre t plays (its selector's cooked int, held
    // to the stored patches that exist).
    int getSelectedSynthPatch(int nTimbre) const;
    int getSelectedFXpatch(int nFXunit) const;

    // ---------------------------------------------------------------------
    // File blocks

    // Writes the bank block (getSizeBank() bytes) after forcing the edit
    // buffer into the current multi and its patches.
    void filesaveBank(unsigned char* ptrMemory, const unsigned char* ptrMagic);
    // Reads a bank block of nLength bytes into the stored patches: names,
    // float values (clamped to 0..1) and edit status 0. Returns 0 when
    // accepted, 1 when refused (tag at either end, any count, a length short
    // of the block); a refused block changes nothing.
    int filerecallBank(const unsigned char* ptrMemory, const unsigned char* ptrMagic, uint32_t nLength);
    // The same checks alone, nothing read: true when filerecallBank would
    // accept the block (a caller that loads more than this block checks all
    // of it before changing anything).
    bool checkBank(const unsigned char* ptrMemory, const unsigned char* ptrMagic, uint32_t nLength) const;
    // The bank block from the patch memories as they stand (m_nSizeBank
    // bytes): both tags, the counts and every patch; answers its end.
    unsigned char* writeBankImage(unsigned char* ptrMemory, const unsigned char* ptrMagic) const;
    // Where, in a bank block, a stored patch's name field and its value k
    // are (bSynth: a synth patch, otherwise a multi).
    size_t bankNameOffset(bool bSynth, int nPatch) const;
    size_t bankValueOffset(bool bSynth, int nPatch, int k) const;
    // A name as a block's 256-byte name field holds it.
    static void storeNameField(unsigned char* ptrField, const char* strName);
    // A synth-patch block (getSizeSynthPatch() bytes) of a name field and
    // the values' bytes, as a bank block holds them.
    void synthPatchBlock(const unsigned char* ptrNameField, const unsigned char* ptrValues, unsigned char* ptrMemory,
                         const unsigned char* ptrMagic) const;
    // Synth patch nSynthPatch of a bank block, as filesaveSynthPatch writes
    // it (getSizeSynthPatch() bytes).
    void synthPatchFromBank(const unsigned char* ptrBank, int nSynthPatch, unsigned char* ptrMemory,
                            const unsigned char* ptrMagic) const;
    // Writes stored synth patch nSourceSynthPatch (getSizeSynthPatch() bytes)
    // after forcing the edit buffer into the current multi and its patches.
    void filesaveSynthPatch(int nSourceSynthPatch, unsigned char* ptrMemory, const unsigned char* ptrMagic);
    // Reads a synth-patch block into stored synth patch nTargetSynthPatch;
    // target -1 only validates the block. 0 accepted, 1 refused.
    int filerecallSynthPatch(int nTargetSynthPatch, const unsigned char* ptrMemory, const unsigned char* ptrMagic,
                             uint32_t nLength);
    // No single-multi or single-FX block exists: these write and read nothing.
    void filesaveMultiPatch(int, unsigned char*, const unsigned char*) {}
    void filesaveFXpatch(int, unsigned char*, const unsigned char*) {}
    int filerecallMultiPatch(int, const unsigned char*, const unsigned char*, uint32_t) { return 0; }
    int filerecallFXpatch(int, const unsigned char*, const unsigned char*, uint32_t) { return 0; }

    // Byte order helpers: least significant byte first; the double as its
    // 64-bit pattern. Each returns the number of bytes.
    static int readLittleEndianWord(uint16_t& nValue, const unsigned char* ptrMemory);
    static int readLittleEndianDoubleWord(uint32_t& nValue, const unsigned char* ptrMemory);
    static int readLittleEndianDouble(double& dValue, const unsigned char* ptrMemory);
    static int writeLittleEndianWord(uint16_t nValue, unsigned char* ptrMemory);
    static int writeLittleEndianDoubleWord(uint32_t nValue, unsigned char* ptrMemory);
    static int writeLittleEndianDouble(double dValue, unsigned char* ptrMemory);

private:
    void copyEditToStored(int nFirstIndex, int nCount, CZorvAudioPluginPatch* ptrPatch, const char* strName);
    void copyStoredToEdit(int nFirstIndex, int nCount, CZorvAudioPluginPatch* ptrPatch, int nNameString,
                          bool bCookedValues);
    static int heldToRange(int nValue, int nCount);
    // The nine counts a bank block carries after its tag, in their stored order.
    void getBankCounts(uint32_t counts[9]) const;

    CZorvAudioPluginParameter** m_ptrCurrentVSTparameterMap;
    CZorvAudioPluginParameterBlock m_CurrentVSTparameters;
    char** m_ptrCurrentVSTnameStrings;
    CZorvAudioPluginPatchMemory* m_ptrMultiPatchMemory;
    CZorvAudioPluginPatchMemory* m_ptrSynthPatchMemory;
    CZorvAudioPluginPatchMemory* m_ptrFXpatchMemory;
    int m_nMultiPatches;
    int m_nSynthPatches;
    int m_nFXpatches;
    int m_nTimbres;
    int m_nFXunits;
    int m_nMultiParameters;
    int m_nSynthParameters;
    int m_nFXparameters;
    int m_nVSTparameters;
    int m_nFirstSynthParameter;
    int m_nFirstFXparameter;
    int m_nSizeMultiPatch;
    int m_nSizeSynthPatch;
    int m_nSizeFXpatch;
    int m_nSizeBank;
    int m_bMemoryProtection;
    int m_bLocked;
    int m_nCurrentMultiPatch;
};
