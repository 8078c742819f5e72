// The result codes every instrument answers with, by name. A host sees them
// from setChunk; the user sees the engine's in the start-up alert ("Return
// Code was 70").
#pragma once

enum eZorvResult : int
{
    kZorvOK = 0,
    // A chunk, image or file was refused (or an import failed); nothing
    // changed. Every instrument answers a refused chunk with this code.
    kZorvRefused = 1,
    // The engine could not start or rebuild: shared tables, pad waves,
    // command rings or memory.
    kZorvErrEngine = 70,
    // A voice was initialised without its owner.
    kZorvErrNoOwner = 71,
};
