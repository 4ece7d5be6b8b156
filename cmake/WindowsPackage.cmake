# The Windows programs folder: filled in by the Windows packaging.
