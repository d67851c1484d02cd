// Short ids naming the blocks and steps inside an editor; never stored.
export function shortLocalId() {
  let id = '';
  while (id.length < 7) id += Math.floor(Math.random() * 36).toString(36);
  return id;
}
