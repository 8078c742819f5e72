// The editor seam: the one interface through which an instrument's editor
// reaches its plug-in and engine, and the one through which it hears back.
//
// An editor holds a CZorvEditorSeam& (the plug-in object; every product on
// CZorvPluginShell is one) and never reads engine fields. What it may do:
//
//   Parameters  getParameterValue, getParameterText: the values and display
//               texts the host sees, published whole; safe on any thread.
//               A user's gesture is bracketed:
//                   beginParameterEdit(i);        // mouse down: host starts an undo step
//                   editParameter(i, v); ...      // each move: recorded, automated to the host
//                   endParameterEdit(i);          // mouse up
//               setParameterQuietly(i, v) is for derived changes the editor
//               makes itself (a selection, a solo carried out as mutes):
//               recorded like a host write, not reported to the host.
//               Writes never wait: the audio thread applies and cooks them at
//               the start of its next block.
//   Notes       playNote(note, velocity) from the user-interface thread (the
//               on-screen keyboard, pad preview); velocity 0 releases it.
//               It reaches the engine through the audio thread's hand-off.
//   Files       runFileAction(action, argument): the product's file actions
//               (import, export, load a sample into a slot or pad, clear it),
//               numbered by the product. User-interface thread only: it opens
//               dialogs and takes the engine lock. 0 done or cancelled,
//               otherwise the product's error code.
//   Engine      runEngineAction(action): the product's edits of engine state
//               that are not parameters (a sample's settings, key-map zones,
//               storing or recalling a stored patch, a patch's name),
//               numbered by the product, with the few numbers and the text
//               the product says each needs. User-interface thread only: the
//               plug-in carries it out whole while no block renders, and
//               never costs the host a block: while the host renders, the
//               next block runs it at its start (the shell's engineCall;
//               the editor's thread waits for it), otherwise it runs under
//               the engine lock. The recorded writes are applied first; one
//               that changes what the host reads (values, names) has what it
//               changed published after. A user's gesture is one such
//               action, whatever it changes; while it waits for its block
//               it holds nothing that a save, a program change or a chunk
//               load takes. The product's result, negative when refused; a
//               product without such edits refuses them all (the default).
//   Reads       what an editor shows beyond parameters (a sampler's slots and
//               key maps, whether a stored patch was edited) comes from a
//               read interface of its own product, whose calls read what the
//               engine published (atomics, published texts: no wait for a
//               block), or copy under the save exclusion what only
//               operations and engine actions change (samples, key maps);
//               never under the engine lock while a block may come. The
//               editor keeps no engine pointer.
//
// What it hears, through CZorvEditorClient (attachEditor / detachEditor):
//
//   parameterChanged(i, v)  a value moved (host, MIDI controller, cooking).
//                           May arrive on the audio thread: store the value
//                           and request a redraw, draw nothing there.
//   stateChanged()          the whole state was replaced or stored: exactly
//                           once per chunk load or save, program change or
//                           file import. Redraw everything.
//   midiMessage(...)        codes of eZorvMessageCode (note on lamps, all
//                           notes off). Audio thread: store and request.
#pragma once

#include <cstdint>

class CZorvEditorClient
{
public:
    virtual ~CZorvEditorClient() = default;
    virtual void parameterChanged(int nIndex, float fValue) = 0;
    virtual void stateChanged() = 0;
    virtual void midiMessage(int /*nChannel*/, int /*nCode*/, int /*nData1*/, int /*nData2*/, double /*fValue*/) {}
};

// One engine action: what each argument means is the product's.
struct CZorvEngineAction
{
    int nAction = 0;
    int64_t nArguments[6] = {};
    double fValue = 0.0;
    const char* strText = nullptr;
};

class CZorvEditorSeam
{
public:
    virtual ~CZorvEditorSeam() = default;

    virtual int getParameterCount() const = 0;
    virtual float getParameterValue(int nIndex) const = 0;
    // At most 64 bytes with the terminator.
    virtual void getParameterText(int nIndex, char* strDisplay) const = 0;

    virtual void beginParameterEdit(int nIndex) = 0;
    virtual void editParameter(int nIndex, float fValue) = 0;
    virtual void endParameterEdit(int nIndex) = 0;
    virtual void setParameterQuietly(int nIndex, float fValue) = 0;

    virtual void playNote(int nNote, int nVelocity) = 0;
    virtual int runFileAction(int nAction, int nArgument) = 0;
    virtual int runEngineAction(const CZorvEngineAction& /*action*/) { return -1; }

    // The editor that hears notifications; one at a time, null for none.
    virtual void attachEditor(CZorvEditorClient* ptrClient) = 0;
    virtual void detachEditor() = 0;
};
