// A named array of parameters, deep-copied from an array of templates, with
// an edit status that its owner sets when the stored patch has unsaved edits.
#pragma once

#include "PluginFramework/PatchMemory/zorvparameter.h"

class CZorvAudioPluginPatch
{
public:
    // Copies the templates: id, name, label, default and interpolation flag;
    // each copy's value is the template's default (not its current value),
    // cooked values 0, display empty, dirty set. Edit status 0.
    // Without bDisplays the parameters keep no display (a stored patch that
    // is never shown).
    CZorvAudioPluginPatch(int nParameters, const char* strName, CZorvAudioPluginParameter** ptrTemplateParameters,
                          bool bDisplays = true);
    // Count -1, empty name, no parameters.
    CZorvAudioPluginPatch();
    ~CZorvAudioPluginPatch();
    // An independent copy of source: name, edit status and parameters whole
    // (values, cooked values, flags, displays).
    explicit CZorvAudioPluginPatch(const CZorvAudioPluginPatch& source);
    CZorvAudioPluginPatch& operator=(const CZorvAudioPluginPatch&) = delete;

    // Builds the parameter array once (the patch must have none yet).
    void copyParametersFromTemplate(int nParameters, CZorvAudioPluginParameter** ptrTemplateParameters,
                                    bool bDisplays = true);

    // init() on every parameter, then edit status 0. The name stays.
    void initPatch();

    // Bounded copies (256 characters); renaming keeps the edit status.
    void setPatchName(const char* strNewName);
    void getPatchName(char* strToBeFilled) const;
    const char* getPtrName() const { return m_ptrName; }

    void setEditStatus(bool bEdited) { m_bEditStatus = bEdited ? 1 : 0; }
    bool getEditStatus() const { return m_bEditStatus != 0; }

    int getNumParameters() const { return m_nParameters; }
    // 0 <= nParameter < count.
    CZorvAudioPluginParameter* getPtrParameter(int nParameter) const;
    // The array itself; engines read parameters through it on the audio thread.
    CZorvAudioPluginParameter** getPtrParametersAll() const;

private:
    int m_nParameters;
    char* m_ptrName;
    int m_bEditStatus;
    CZorvAudioPluginParameter** m_ptrParameters;
    CZorvAudioPluginParameterBlock m_Parameters;
};
