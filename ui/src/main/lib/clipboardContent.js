// Captured clipboard content as the template screens show and compare it:
// the four optional parts plainText, html, rtf (base64) and image (base64 PNG).

export const CLIPBOARD_PARTS = ['plainText', 'html', 'rtf', 'image'];

// Whether the content has at least one part.
export const hasContent = (data) => Boolean(data) && CLIPBOARD_PARTS.some((part) => data[part] != null);

// A one-line preview: the start of the plain text, else what kind of content
// it holds.
export function clipboardPreview(data, length = 100) {
  if (!data) return '[No content]';
  if (data.plainText) {
    return data.plainText.length > length ? `${data.plainText.slice(0, length)}...` : data.plainText;
  }
  if (data.html) return '[Rich text]';
  if (data.rtf) return '[RTF content]';
  if (data.image) return '[Image]';
  return '[No content]';
}

// Whether the two hold the same four parts, text for text; an absent part
// equals only an absent part.
export const sameContent = (a, b) => CLIPBOARD_PARTS.every((part) => (a?.[part] ?? null) === (b?.[part] ?? null));

// The badges naming the parts present.
export function contentBadges(data) {
  const badges = [];
  if (data?.plainText != null) badges.push(`Plain text (${data.plainText.length} chars)`);
  if (data?.html != null) badges.push('HTML formatting');
  if (data?.rtf != null) badges.push('RTF formatting');
  if (data?.image != null) badges.push('Image');
  return badges;
}
