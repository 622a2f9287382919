// What the user does on a phone to let this PC see its photos, by maker: the steps, the tips and
// the questions of the Phones screen. A step is a pair of heading and text.

const UNLOCK = ['Unlock the phone', 'Wake it up and unlock it. Phones only share while they are unlocked.'];
const SWIPE = ['Swipe down from the top of the screen', 'This opens the notifications.'];
const ALLOW = [UNLOCK, ['Tap Allow', 'A message asks "Allow access to phone data?". Tap Allow.']];

export const MAC_NUDGE = ['Still waiting after half a minute?', 'Switch the USB setting to "USB tethering", wait a few ' +
  'seconds, then switch it back to "Transferring files" (or "File transfer"). The phone asks "Allow access to phone ' +
  'data?" again: tap Allow. It can take two or three tries, and up to a minute, before this page says Ready.'];

export const MAC_TIPS = [
  'Unplug the phone, wait 5 seconds, unlock it, and plug it back in. Then do the steps again.',
  'Close the Image Capture and Photos apps if they are open: only one app at a time can read the phone.',
];

// The Android steps that switch a phone from charging to sharing its files.
function usbPick(message, pick, extra) {
  return [UNLOCK, SWIPE, ['Tap the USB message', message],
    ['Switch it from Charging to ' + pick, extra || 'The phone now shares its photos with this PC.']];
}

function android(name, message, pick, extra, tips) {
  return { name, share: usbPick(message, pick, extra), allow: ALLOW, tips: tips || [] };
}

const CHARGING_VIA_USB = 'It says "Charging this device via USB".';
const PICK_IN_SETTINGS = 'No message? Open Settings, Connected devices, USB, and pick File transfer.';

export const BRANDS = {
  apple: {
    name: 'iPhone',
    share: null,
    allow: [
      ['Unlock the iPhone', 'Use Face ID, Touch ID or your passcode. The iPhone only asks while it is unlocked.'],
      ['Tap Trust', 'A message pops up on the iPhone: "Trust This Computer?". Tap Trust.'],
      ['Type your passcode', 'The iPhone asks for it once, to be sure it is you.'],
    ],
    tips: [
      'No message on the iPhone? Unplug it, unlock it first, then plug it back in.',
      'Tapped "Don\'t Trust" by mistake? On the iPhone open Settings, General, Transfer or Reset iPhone, Reset, Reset ' +
        'Location & Privacy. Then plug it in again and tap Trust.',
      'Some cheap cables only charge. If nothing helps, try the cable that came with the iPhone.',
    ],
  },
  samsung: android('Samsung Galaxy', 'It says "Charging this device via USB" or "USB for file transfer".', '"Transferring files"',
    'Samsung also calls it "Transferring files / Android Auto". If it asks "Allow access to phone data?", tap Allow.', [
      'Samsung phones ask again each time they are plugged in. Do these steps each time.',
      'Some cheap cables only charge. If "Transferring files" is not offered, try the cable that came with the phone.',
    ]),
  google: android('Google Pixel', 'It says "Charging this device via USB". Tap it once more to open USB Preferences.', '"File transfer"', '', [
    PICK_IN_SETTINGS,
    'Pixels go back to charging only each time they are unplugged.',
  ]),
  motorola: android('Motorola', 'It says "Charging this device via USB". Tap it to open the USB choices.', '"File transfer"', '',
    [PICK_IN_SETTINGS]),
  oneplus: android('OnePlus', 'It says "USB charging only" or "Charging via USB".', '"File transfer"', '',
    ['OnePlus goes back to charging only each time it is unplugged.']),
  oppo: android('OPPO or realme', 'It says "Charging via USB".', '"Transfer files"'),
  xiaomi: android('Xiaomi, Redmi or POCO', CHARGING_VIA_USB, '"File Transfer"', 'Older Xiaomi phones call it "Transfer files (MTP)".'),
  vivo: android('vivo', 'It says "USB charging".', '"Transfer files"'),
  lg: android('LG', 'It says "USB connection" or "Charging".', '"File transfer"'),
  sony: android('Sony Xperia', CHARGING_VIA_USB, '"File transfer"'),
  huawei: android('Huawei or Honor', 'It says "Charging only".', '"Transfer files"',
    'If it asks to allow access to the phone\'s data, tap Yes.'),
  nokia: android('Nokia', CHARGING_VIA_USB, '"File transfer"', '', [PICK_IN_SETTINGS]),
  android: android('Android phone', 'It often says "Charging this device via USB" or "USB for file transfer".', '"File transfer"',
    'Some phones call it "Transfer files" or "MTP". If the phone asks "Allow access to phone data?", tap Allow.', [
      'Most phones go back to charging only each time they are unplugged. Do these steps again each time.',
      'Some cheap cables only charge. If File transfer is not offered, try the cable that came with the phone.',
    ]),
};

// An iPhone (or iPad) by its kind or its maker.
export function isIphone(phone) { return phone.kind === 'iphone' || (phone.info || {}).brand === 'apple'; }

// The maker's row; an unknown or missing maker reads as an iPhone's or any Android phone's.
export function brandOf(phone) {
  const key = (phone.info || {}).brand;
  if (Object.prototype.hasOwnProperty.call(BRANDS, key)) return BRANDS[key];
  return phone.kind === 'iphone' ? BRANDS.apple : BRANDS.android;
}

// When the phone shows this PC no photos.
export function noPhotosSteps(iphone) {
  return iphone ? [
    ['Unlock it and keep the screen on', 'A locked iPhone hides its photos from the PC.'],
    ['Check iCloud', 'On the iPhone open Settings, tap your name, iCloud, Photos. With "Optimize iPhone Storage" on, most ' +
      'full-size photos live only in iCloud, not on the phone.'],
    ['Look again', 'Unplug the iPhone and plug it back in, unlocked.'],
  ] : [
    ['Unlock it and keep the screen on', ''],
    ['Check it is still on File transfer', 'Swipe down and tap the USB message.'],
    ['Look again', 'Unplug the phone and plug it back in.'],
  ];
}

// When a copy failed because the phone showed no files.
export function failedCopySteps(iphone) {
  const imageCapture = (what) => ['Look in Image Capture', 'Open the Image Capture app (in Applications) and click the ' + what +
    '. If its photos show there, click Back up this phone now again.'];
  return iphone ? [
    ['Unplug it, unlock it, plug it back in', 'Keep the iPhone unlocked while you plug it in. If it asks "Trust This Computer?", ' +
      'tap Trust.'],
    imageCapture('iPhone'),
  ] : [
    ['Switch it from Charging to File transfer', 'Swipe down from the top of the phone, tap the USB message, and pick File ' +
      'transfer (or "Transferring files"). If it asks "Allow access to phone data?", tap Allow.'],
    MAC_NUDGE,
    ['Keep it unlocked', 'Samsung and other phones hide their files from the Mac while the screen is locked. Keep the screen ' +
      'on until the copy is done.'],
    imageCapture('phone'),
  ];
}

export const PHONE_FAQ = [
  ['What gets copied?', 'Android: photos, videos, screenshots, downloads, documents, voice recordings, and WhatsApp photos and ' +
    'videos. iPhone and iPad: photos and videos (Apple only shares those with a PC).'],
  ['What is not copied?', 'Text messages, contacts, apps and phone settings. Only Apple\'s iCloud and Google\'s own backup can ' +
    'save those.'],
  ['Does it delete anything?', 'No. Nothing is ever deleted from the phone, and photos stay in the backup even after you ' +
    'delete them on the phone.'],
  ['Where do the photos go?', 'In your backup folder, in Phones, then the phone\'s name, as normal photo and video files you ' +
    'can open on any computer.'],
  ['When does it copy?', 'Whenever you click Back up this phone now. With "Also copy new photos by itself" on, also when you ' +
    'plug the phone in (at most once every 12 hours) and with every PC backup while it is plugged in. Only new photos are ' +
    'copied each time.'],
  ['iPhone with iCloud Photos?', 'With "Optimize iPhone Storage" on, the iPhone only holds smaller copies. To copy the full ' +
    'photos, on the iPhone open Settings, your name, iCloud, Photos, and pick "Download and Keep Originals" first.'],
  ['Phone stuck on "Waiting" on a Mac?', 'Macs and Android phones do not always connect on the first try. On the phone, ' +
    'switch the USB setting to "USB tethering" and back to "Transferring files", then tap Allow. It can take two or three ' +
    'tries. Once it says Ready, it stays connected until you unplug it.'],
];
