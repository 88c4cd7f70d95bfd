#pragma once

// What the program start checks of the toolkit before the first window: the two components that
// stood where the rich-edit library and the image control stood. Each answers 0 when it works,
// else an error code for the start's message.

// Rich text: 1 no GUI application, 2 no font that draws Chinese text, 3 a rich-text document
// cannot take an inline picture.
int CheckRichTextSupport();
// Pictures: a bit per format the image readers lack: 1 PNG, 2 JPEG, 4 GIF, 8 BMP.
int CheckImageSupport();
